#!/usr/bin/env python3
"""The string table's text of one string, for the Wine tests' expectations.

    string_text.py ID LANG      ID as a number (2008) or a name (IDS_PORT_IN_USE), LANG en or ja

Prints the text as res/strings.inc writes it (escapes such as \\n left for printf %b)."""
import os
import re
import sys

top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
names = {}
with open(os.path.join(top, "res", "resource.h"), encoding="utf-8") as header:
    for line in header:
        m = re.match(r"#define (\w+) (-?\d+)", line)
        if m:
            names[m.group(1)] = int(m.group(2))
wanted = int(sys.argv[1]) if sys.argv[1].lstrip("-").isdigit() else names[sys.argv[1]]
column = 3 if sys.argv[2] == "ja" else 2
with open(os.path.join(top, "res", "strings.inc"), encoding="utf-8") as table:
    for line in table:
        m = re.match(r'TORVA_STRING\((\w+), "((?:[^"\\]|\\.)*)", "((?:[^"\\]|\\.)*)"\)', line)
        if m and names.get(m.group(1)) == wanted:
            sys.stdout.write(m.group(column))
