#!/usr/bin/env python3
"""kinds_doc_test.py SOURCE-DIR LIBRARY-DIR (see README.md)

The guide's table of printer kinds (doc/settings.md, "Choosing the back-end") against the
kinds this build has: the print API's kind table (api/src/printer_kinds.cc) with the libraries
the build made. Every kind whose library was built is a row naming that library, and every
row is such a kind; every back-end library the build made is in the table; each kind whose
library is outside the system is named as answering -32; the other pages point to the table.
"""
import os
import re
import sys

src, libdir = sys.argv[1], sys.argv[2]
faults = []


def read(path):
    with open(os.path.join(src, path), encoding="utf-8") as f:
        return f.read()


# The print API's kinds: {number, "NAME", "file.DLL", ...}.
kinds = re.findall(r'\{\s*\d+,\s*"([A-Z0-9]+)",\s*"([^"]+)"', read("api/src/printer_kinds.cc"))
if len(kinds) < 20:
    sys.exit("kinds_doc_test: the kind table was not read (%d rows)" % len(kinds))


def library(dll):  # the loader's mapping: NPDLOUT.DLL -> libnpdlout.so
    base = dll[:-4] if dll.lower().endswith(".dll") else dll
    return "lib%s.so" % base.lower()


built = {name: library(dll) for name, dll in kinds if os.path.exists(os.path.join(libdir, library(dll)))}
outside = sorted(name for name, dll in kinds if name not in built)

# The table: the rows between its heading line and the first line that is no row.
settings = read("doc/settings.md")
section = settings.split("## Choosing the back-end: `[Printer] Device`", 1)
if len(section) != 2:
    sys.exit("kinds_doc_test: doc/settings.md has no section 'Choosing the back-end'")
section = section[1].split("\n## ", 1)[0]
lines = section.splitlines()
head = [i for i, l in enumerate(lines) if l.startswith("| Device | printer language | library | resolution |")]
if not head:
    sys.exit("kinds_doc_test: no table of kinds (Device, printer language, library, resolution, ...)")
documented = {}
for line in lines[head[0] + 2:]:
    if not line.startswith("| `"):
        break
    cells = [c.strip() for c in line.strip().strip("|").split(" | ")]
    if len(cells) != 5 or not all(cells):
        faults.append("a row without its five columns: " + line[:80])
        continue
    names = re.findall(r"`([A-Z0-9]+)`", cells[0])
    libs = re.findall(r"`(lib[a-z0-9]+\.so)`", cells[2])
    if len(libs) == 1:
        libs = libs * len(names)
    if not names or len(libs) != len(names):
        faults.append("a row whose kinds and libraries do not pair: " + line[:80])
        continue
    for name, lib in zip(names, libs):
        if name in documented:
            faults.append("%s has two rows" % name)
        documented[name] = lib

for name, lib in sorted(built.items()):
    if name not in documented:
        faults.append("the build has the kind %s (%s), the table does not" % (name, lib))
    elif documented[name] != lib:
        faults.append("%s is printed by %s, the table says %s" % (name, lib, documented[name]))
for name in sorted(set(documented) - set(built)):
    faults.append("the table names %s, which this build has no library for" % name)
backends = sorted(f for f in os.listdir(libdir) if re.fullmatch(r"lib[a-z0-9]+out\.so", f) and f != "libtestout.so")
for lib in backends:
    if lib not in documented.values():
        faults.append("the back-end %s is in no row of the table" % lib)
# A kind of an outside library is named in the sentence that says it answers -32.
sentences = [t for t in re.split(r"\.\s", section) if "-32" in t]
for name in outside:
    if not any("`%s`" % name in t for t in sentences):
        faults.append("the kind %s, printed by an outside library, is not named as answering -32" % name)

# The other pages point to the table instead of listing kinds of their own.
anchor = "settings.md#choosing-the-back-end-printer-device"
for page in ("doc/printing.md", "doc/README.md"):
    if anchor not in read(page):
        faults.append("%s does not point to the table (%s)" % (page, anchor))

if faults:
    print("\n".join("kinds_doc_test: " + f for f in faults))
    sys.exit(1)
print("kinds_doc_test: %d kinds of the build in the table, %d outside" % (len(built), len(outside)))
