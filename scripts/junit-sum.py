#!/usr/bin/env python3
"""Sums JUnit XML reports into one 'N passed, N failed' line.

Usage: junit-sum.py DIR. Every *.xml below DIR counts. A test case with a
<failure> or <error> child is failed, one with <skipped> is skipped, any other passed.
A file that cannot be parsed counts as one failed case, so a crashed suite never hides.
"""
import pathlib
import sys
import xml.etree.ElementTree as ET


def count(path):
    passed = failed = skipped = 0
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as err:
        print(f"{path}: unreadable report ({err})", file=sys.stderr)
        return 0, 1, 0
    for case in root.iter("testcase"):
        tags = {child.tag for child in case}
        if tags & {"failure", "error"}:
            failed += 1
            print(f"FAILED {path.stem}: {case.get('classname', '')} {case.get('name', '')}", file=sys.stderr)
        elif "skipped" in tags:
            skipped += 1
        else:
            passed += 1
    return passed, failed, skipped


def main():
    total = [0, 0, 0]
    for path in sorted(pathlib.Path(sys.argv[1]).rglob("*.xml")):
        for i, n in enumerate(count(path)):
            total[i] += n
    line = f"{total[0]} passed, {total[1]} failed"
    if total[2]:
        line += f", {total[2]} skipped"
    print(line)
    return 1 if total[1] else 0


if __name__ == "__main__":
    sys.exit(main())
