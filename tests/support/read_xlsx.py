#!/usr/bin/python3
"""Prints an .xlsx as openpyxl reads it, as JSON, for the tests to compare:
per sheet its name, frozen cell, filter range, column widths, page setup
(orientation, paper, fit to pages wide and tall, the rows printed on every
page, the footer's centre) and, per cell,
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
        # A date alone is a day; a moment keeps its time to the second.
        if value.time() == datetime.time():
            value = value.date().isoformat()
        else:
            value = value.isoformat(timespec="seconds")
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


def fit_count(count):
    return 1 if count is None else int(count)


def page_setup(sheet):
    properties = sheet.sheet_properties.pageSetUpPr
    fit = properties is not None and bool(properties.fitToPage)
    footer = sheet.oddFooter.center.text if sheet.oddFooter is not None else None
    return {
        "orientation": sheet.page_setup.orientation,
        "paper": sheet.page_setup.paperSize,
        "fitToPage": fit,
        # Only a fitted sheet has the counts; an absent one is 1, the file
        # format's default, which openpyxl leaves as None.
        "fitToWidth": fit_count(sheet.page_setup.fitToWidth) if fit else None,
        "fitToHeight": fit_count(sheet.page_setup.fitToHeight) if fit else None,
        "titleRows": sheet.print_title_rows,
        "footer": footer,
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
            "print": page_setup(sheet),
            "rows": [[cell_json(cell, cached.cell(cell.row, cell.column)) for cell in row]
                     for row in sheet.iter_rows()],
        })
    json.dump({"sharedStrings": shared_strings, "sheets": sheets}, sys.stdout, ensure_ascii=False, default=str)


if __name__ == "__main__":
    main(sys.argv[1])
