#!/usr/bin/python3
"""Makes the Russian guide a page that a double click opens in any browser:
docs/user-guide-ru.md as one self-contained HTML file (no scripts, no files
beside it), in UTF-8 with its mark for the oldest readers; its contents and
cross-references are links to the headings.

usage: guide-html.py <user-guide-ru.md> <Руководство.html>"""
import html
import sys

import markdown
from markdown.extensions.toc import TocExtension, slugify_unicode

STYLE = """
body { font-family: "Segoe UI", Tahoma, Arial, sans-serif; font-size: 15px; line-height: 1.5;
       max-width: 52em; margin: 2em auto; padding: 0 1em; color: #202020; }
h1 { font-size: 1.6em; } h2 { font-size: 1.25em; margin-top: 1.8em; }
code, pre { font-family: Consolas, "Courier New", monospace; background: #f3f3f3; }
pre { padding: 0.6em; overflow-x: auto; }
table { border-collapse: collapse; } th, td { border: 1px solid #c8c8c8; padding: 0.3em 0.6em; vertical-align: top; }
th { background: #eef3f8; text-align: left; }
"""


def main(source, target):
    with open(source, encoding="utf-8") as file:
        text = file.read()
    title = next((line[2:].strip() for line in text.splitlines() if line.startswith("# ")), "Руководство")
    # Headings get ids made of their Cyrillic words, as the guide's own links
    # (and a repository's page) spell them: «Таблица для Excel» is
    # #таблица-для-excel.
    toc = TocExtension(slugify=slugify_unicode, permalink=False)
    body = markdown.markdown(text, extensions=["tables", "fenced_code", "sane_lists", toc], output_format="html")
    page = ("<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n"
            f"<title>{html.escape(title)}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n{body}\n</body>\n</html>\n")
    with open(target, "w", encoding="utf-8-sig", newline="\r\n") as file:
        file.write(page)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
