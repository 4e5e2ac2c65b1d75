#!/usr/bin/env python3
"""Sums JUnit XML reports into one 'N passed, N failed' line.

Usage: junit-sum.py DIR. Every *.xml below DIR counts. A test case with a
<failure> or <error> child is failed, one with <skipped> is skipped, any other passed.
Under each failed case's line come the first lines of its failure text, since CI shows
only the tail of a run. A file that cannot be parsed counts as one failed case, so a
crashed suite never hides.
"""
import html
import pathlib
import re
import sys
import xml.etree.ElementTree as ET

# Colour codes, and the control characters XML 1.0 forbids: Node's junit reporter writes
# failure text with both as they are, which would make the whole file unreadable.
ANSI = re.compile(r"\x1b\[[0-9;?]*[ -/]*[@-~]")
INVALID = re.compile(r"[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]")
# The same written as character references.
ESCAPE_REF = re.compile(r"&#(?:[xX]0*1[bB]|0*27);")
INVALID_REF = re.compile(r"&#(?:[xX]0*(?:[0-8b-cB-Ce-fE-F]|1[0-9a-fA-F])|0*(?:[0-8]|1[124-9]|2[0-9]|3[01]));")

EXCERPT_LINES = 6
EXCERPT_CHARS = 400


def clean(text):
    text = ANSI.sub("", ESCAPE_REF.sub("\x1b", text))
    return INVALID_REF.sub("", INVALID.sub("", text))


def excerpt(element):
    # The text keeps its line breaks (an attribute's are folded into spaces); the message stands in
    # when there is none. Node writes some quotes escaped twice; tracebacks mark columns with ^ lines.
    text = element.text if (element.text or "").strip() else element.get("message", "")
    lines = [line.rstrip() for line in html.unescape(clean(text)).splitlines() if line.strip(" ^~")]
    kept = []
    length = 0
    for line in lines[:EXCERPT_LINES]:
        if length + len(line) > EXCERPT_CHARS:
            kept.append(line[: max(EXCERPT_CHARS - length, 0)] + " ...")
            break
        kept.append(line)
        length += len(line)
    return kept


def count(path):
    passed = failed = skipped = 0
    try:
        text = path.read_text(encoding="utf-8", errors="replace")
        root = ET.fromstring(clean(text))
    except (ET.ParseError, OSError) as err:
        print(f"{path}: unreadable report ({err})", file=sys.stderr)
        return 0, 1, 0
    for case in root.iter("testcase"):
        problems = [child for child in case if child.tag in ("failure", "error")]
        if problems:
            failed += 1
            print(f"FAILED {path.stem}: {case.get('classname', '')} {case.get('name', '')}", file=sys.stderr)
            for line in excerpt(problems[0]):
                print(f"    {line}", file=sys.stderr)
        elif any(child.tag == "skipped" for child in case):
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
