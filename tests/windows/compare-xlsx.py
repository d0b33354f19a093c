#!/usr/bin/python3
"""Compares two .xlsx tables cell for cell, values and types, with openpyxl.

    compare-xlsx.py <expected.xlsx> <actual.xlsx>

Exit code 0 when they are equal; 1 with the differences listed (at most 20),
or for a file openpyxl cannot read; 2 for a wrong command. The sheet about the run («О сборе»)
holds the moments the run started and ended and its results file's name,
which differ between two runs: there a date-time cell only has to be a
date-time, and a results file's name one, in both tables.
"""
import datetime
import re
import sys

import openpyxl

RUN_SHEET = "О сборе"
RESULTS_NAME = re.compile(r"^data\d+\.csv$")
MOMENT = re.compile(r"^\d{1,2}\.\d{2}\.\d{4}[ T]\d{1,2}:\d{2}(:\d{2})?$|^\d{4}-\d{2}-\d{2}[ T]\d{1,2}:\d{2}")


def cells(path):
    try:
        workbook = openpyxl.load_workbook(path)
    except Exception as error:  # openpyxl raises many kinds
        sys.exit(f"{path}: not a table openpyxl reads: {error}")
    return {
        sheet.title: {
            (cell.row, cell.column): (cell.value, cell.data_type)
            for row in sheet.iter_rows()
            for cell in row
            if cell.value is not None
        }
        for sheet in workbook.worksheets
    }


def is_moment(value):
    return isinstance(value, datetime.datetime) or (isinstance(value, str) and MOMENT.match(value) is not None)


def is_results_name(value):
    return isinstance(value, str) and RESULTS_NAME.match(value) is not None


def is_run_specific(a, b):
    return a[1] == b[1] and (is_moment(a[0]) and is_moment(b[0]) or is_results_name(a[0]) and is_results_name(b[0]))


def main():
    if len(sys.argv) != 3:
        sys.exit(2)
    expected, actual = cells(sys.argv[1]), cells(sys.argv[2])
    differences = []
    if list(expected) != list(actual):
        differences.append(f"sheets {list(expected)} != {list(actual)}")
    for title in expected.keys() & actual.keys():
        want, got = expected[title], actual[title]
        for position in sorted(want.keys() | got.keys()):
            a, b = want.get(position), got.get(position)
            if a == b:
                continue
            if title == RUN_SHEET and a and b and is_run_specific(a, b):
                continue
            differences.append(f"{title}!R{position[0]}C{position[1]}: {a!r} != {b!r}")
    for line in differences[:20]:
        print(line)
    counts = ", ".join(f"{title}: {len(sheet)} cells" for title, sheet in expected.items())
    print(f"{len(differences)} differences ({counts})")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
