#!/usr/bin/python3
"""The Russian guide as the Windows zip carries it (Руководство.html, made by
tools/windows/guide-html.py): it opens with a table of contents that links
every section, each of its links lands on a heading, and its quotes nest as
Russian typography has them («…„…“…»).

usage: check_guide_html.py <repository root>"""
import os
import subprocess
import sys
import tempfile
from html.parser import HTMLParser


class Page(HTMLParser):
    def __init__(self):
        super().__init__()
        self.ids = set()
        self.links = []
        self.sections = []
        self.contents = []
        self._heading = None
        self._in_contents = False

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if "id" in attributes:
            self.ids.add(attributes["id"])
        if tag in ("h1", "h2"):
            self._heading = tag
            if tag == "h2":
                self.sections.append(attributes.get("id"))
        if tag == "a" and attributes.get("href", "").startswith("#"):
            self.links.append(attributes["href"][1:])
            if self._in_contents:
                self.contents.append(attributes["href"][1:])

    def handle_endtag(self, tag):
        if tag == "ul" and self._in_contents:
            self._in_contents = False
        if tag == self._heading:
            self._heading = None

    def handle_data(self, data):
        if self._heading == "h2" and data.strip() == "Содержание":
            self._in_contents = True


def main(root):
    source = os.path.join(root, "docs", "user-guide-ru.md")
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        target = os.path.join(folder, "Руководство.html")
        subprocess.run(["/usr/bin/python3", os.path.join(root, "tools", "windows", "guide-html.py"), source, target],
                       check=True)
        page = Page()
        with open(target, encoding="utf-8-sig") as file:
            page.feed(file.read())
    sections = [section for section in page.sections if section != "содержание"]
    if not page.contents:
        failures.append("no table of contents («Содержание» followed by a list of links)")
    for section in sections:
        if section not in page.contents:
            failures.append(f"the contents do not link the section #{section}")
    for link in page.links:
        if link not in page.ids:
            failures.append(f"a link to #{link}, which no heading has")
    for name in (source, os.path.join(root, "tools", "windows", "readme-ru.txt")):
        with open(name, encoding="utf-8") as file:
            for number, line in enumerate(file.read().split("\n"), 1):
                depth = 0
                for character in line:
                    depth += 1 if character == "«" else -1 if character == "»" else 0
                    if depth > 1:
                        failures.append(f"{os.path.basename(name)}:{number}: «…«…»…» where „…“ belongs inside")
                        break
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1]))
