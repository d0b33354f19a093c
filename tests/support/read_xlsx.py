#!/usr/bin/python3
"""Prints an .xlsx as openpyxl reads it, as JSON, for the tests to compare:
per sheet its name, frozen cell, filter range, column widths and, per cell,
its value (a formula's cached result), type, formula, number format, link
target (a hyperlink's, or a HYPERLINK formula's) and boldness."""
import datetime
import json
import re
import sys
import zipfile

import openpyxl

HYPERLINK = re.compile(r'^=HYPERLINK\("((?:[^"]|"")*)"')


def cell_json(cell, cached):
    value = cached.value if cell.data_type == "f" else cell.value
    if isinstance(value, datetime.datetime):
        value = value.date().isoformat()
    elif isinstance(value, datetime.date):
        value = value.isoformat()
    link = cell.hyperlink.target if cell.hyperlink is not None else None
    formula = cell.value if cell.data_type == "f" else None
    if formula is not None and HYPERLINK.match(formula):
        link = HYPERLINK.match(formula).group(1).replace('""', '"')
    return {
        "value": value,
        "type": cell.data_type,
        "formula": formula,
        "format": cell.number_format,
        "link": link,
        "bold": bool(cell.font.b),
    }


def main(path):
    workbook = openpyxl.load_workbook(path)
    results = openpyxl.load_workbook(path, data_only=True)
    with zipfile.ZipFile(path) as archive:
        shared_strings = "xl/sharedStrings.xml" in archive.namelist()
    sheets = []
    for sheet in workbook.worksheets:
        cached = results[sheet.title]
        sheets.append({
            "name": sheet.title,
            "freeze": sheet.freeze_panes,
            "filter": sheet.auto_filter.ref,
            "widths": {letter: dimension.width for letter, dimension in sheet.column_dimensions.items()},
            "rows": [[cell_json(cell, cached.cell(cell.row, cell.column)) for cell in row]
                     for row in sheet.iter_rows()],
        })
    json.dump({"sharedStrings": shared_strings, "sheets": sheets}, sys.stdout, ensure_ascii=False, default=str)


if __name__ == "__main__":
    main(sys.argv[1])
