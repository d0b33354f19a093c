#!/usr/bin/python3
"""Prints an .xlsx as openpyxl reads it, as JSON, for the tests to compare:
per sheet its name, frozen cell, filter range, column widths and, per cell,
its value, type, number format, link target and boldness.

With --streaming first, a large workbook is read in openpyxl's read-only
mode: per cell only its value and type, and per sheet the number of
hyperlinks counted in its XML."""
import datetime
import json
import sys
import zipfile

import openpyxl


def cell_json(cell):
    value = cell.value
    if isinstance(value, datetime.datetime):
        value = value.date().isoformat()
    elif isinstance(value, datetime.date):
        value = value.isoformat()
    return {
        "value": value,
        "type": cell.data_type,
        "format": cell.number_format,
        "link": cell.hyperlink.target if cell.hyperlink is not None else None,
        "bold": bool(cell.font.b),
    }


def streaming(path):
    workbook = openpyxl.load_workbook(path, read_only=True)
    sheets = []
    with zipfile.ZipFile(path) as archive:
        for index, sheet in enumerate(workbook.worksheets, start=1):
            xml = archive.read("xl/worksheets/sheet%d.xml" % index)
            sheets.append({
                "name": sheet.title,
                "hyperlinks": xml.count(b"<hyperlink "),
                "rows": [[{"value": cell.value, "type": cell.data_type} for cell in row] for row in sheet.iter_rows()],
            })
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False, default=str)


def main(path):
    workbook = openpyxl.load_workbook(path)
    with zipfile.ZipFile(path) as archive:
        shared_strings = "xl/sharedStrings.xml" in archive.namelist()
    sheets = []
    for sheet in workbook.worksheets:
        sheets.append({
            "name": sheet.title,
            "freeze": sheet.freeze_panes,
            "filter": sheet.auto_filter.ref,
            "widths": {letter: dimension.width for letter, dimension in sheet.column_dimensions.items()},
            "rows": [[cell_json(cell) for cell in row] for row in sheet.iter_rows()],
        })
    json.dump({"sharedStrings": shared_strings, "sheets": sheets}, sys.stdout, ensure_ascii=False, default=str)


if __name__ == "__main__":
    if sys.argv[1] == "--streaming":
        streaming(sys.argv[2])
    else:
        main(sys.argv[1])
