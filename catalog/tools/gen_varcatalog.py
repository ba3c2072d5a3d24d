#!/usr/bin/env python3
"""Expands the grouped variable listing (varcatalog.txt) into the catalogue table.

Usage:
  gen_varcatalog.py                      writes ../VarCatalogTable.inc
  gen_varcatalog.py --check              exits 1 when ../VarCatalogTable.inc differs
  gen_varcatalog.py --support-skeleton   also writes the two support tables
                                         (overwrites them: only for a fresh start)

Each listing line names a block, a group, an id range, an optional common name
start, the group's usual "type size access", and the rows' names; a name may carry
its own "(type size access)". The generated table is committed; the build never
runs this script.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CORE = os.path.dirname(HERE)

TYPES = ["none", "int8", "uint8", "int16", "uint16", "int32", "uint32", "int64",
         "uint64", "float", "double", "string", "data", "eof"]
TYPE_IDS = ["None", "Int8", "UInt8", "Int16", "UInt16", "Int32", "UInt32", "Int64",
            "UInt64", "Float", "Double", "String", "Data", "Eof"]
ACCESS = {"none": "None", "R": "Read", "W": "Write", "R/W": "ReadWrite", "eof": "Eof"}
ACCESS_CODE = {"none": 0, "R": 1, "W": 2, "R/W": 3, "eof": 4}
FIXED_WIDTH = {"int8": 1, "uint8": 1, "int16": 2, "uint16": 2, "int32": 4, "uint32": 4,
               "int64": 8, "uint64": 8, "float": 4, "double": 8, "none": 0, "eof": 0}

BLOCKS = ["None", "VarBase", "Dravel", "Sornet", "Pelcor", "Universal", "System", "Eof"]
# Enumerator of each group number (the group names repeat across blocks).
GROUP_IDS = ["None", "VarBaseGeneral", "VarBaseDummy", "DravelU1", "DravelU2",
             "SornetU1", "SornetU2", "PelcorPfd1", "PelcorPfd2", "PelcorMfd",
             "PelcorAudio", "PelcorAp", "PelcorAdf", "UniAnnunciators", "UniAvionics",
             "UniControls", "UniElectric", "UniEngine", "UniFailure", "UniFuel",
             "UniGeneral", "UniLight", "UniMiscellaneous", "UniNavigation", "UniPanels",
             "UniPlane", "UniSimulator", "UniInstructor", "SystemGeneral", "Eof"]
GROUP_NAMES = ["None", "General", "Dummy", "U1", "U2", "U1", "U2", "PFD1", "PFD2", "MFD",
               "Audio", "AP", "ADF", "Annunciators", "Avionics", "Controls", "Electric",
               "Engine", "Failure", "Fuel", "General", "Light", "Miscellaneous",
               "Navigation", "Panels", "Plane", "Simulator", "Instructor", "General", "Eof"]

# Rows whose flag is 1 besides the "varbase.dummy.data_" test variables.
FLAGGED_IDS = set(range(369, 379)) | {565, 568, 577, 587, 626, 664, 665, 666, 698, 705} \
    | set(range(801, 806))

EXPECTED_TYPE_COUNTS = {"uint8": 448, "float": 200, "int16": 108, "string": 14,
                        "uint32": 13, "data": 8, "uint16": 5, "int32": 4, "int8": 2,
                        "int64": 1, "uint64": 1, "double": 1, "none": 1, "eof": 1}
ROW_COUNT = 807

LINE_RE = re.compile(
    r'^Block (\d+) "(\w+)", group (\d+) "(\w+)", (?:ids (\d+) to (\d+)|id (\d+)), '
    r'(?:every name starts with "([^"]*)", )?(\w+) (\d+) (\S+) unless marked: (.*)\.$')
ENTRY_RE = re.compile(r'^(.*?)(?: \((\w+) (\d+) (R|W|R/W)\))?$')


def fail(msg):
    sys.exit("gen_varcatalog: " + msg)


def parse(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip():
                continue
            m = LINE_RE.match(line)
            if not m:
                fail(f"line {lineno}: not a listing line")
            block, bname, group, gname = int(m[1]), m[2], int(m[3]), m[4]
            first = int(m[5] if m[5] else m[7])
            last = int(m[6] if m[6] else m[7])
            prefix = m[8] or ""
            dtype, dsize, dacc = m[9], int(m[10]), m[11]
            if BLOCKS[block] != bname or GROUP_NAMES[group] != gname:
                fail(f"line {lineno}: block or group name does not match its number")
            entries = m[12].split(", ")
            if len(entries) != last - first + 1:
                fail(f"line {lineno}: {len(entries)} names for ids {first} to {last}")
            for i, entry in enumerate(entries):
                e = ENTRY_RE.match(entry)
                name = e[1]
                t, s, a = (e[2], int(e[3]), e[4]) if e[2] else (dtype, dsize, dacc)
                if t not in TYPES or a not in ACCESS:
                    fail(f"line {lineno}: bad type or access in '{entry}'")
                if FIXED_WIDTH.get(t, s) != s:
                    fail(f"line {lineno}: size {s} does not fit type {t} in '{entry}'")
                full = prefix + name
                rid = first + i
                flag = 1 if full.startswith("varbase.dummy.data_") or rid in FLAGGED_IDS else 0
                rows.append(dict(block=block, group=group, id=rid, name=full, type=t,
                                 size=s, access=a, flag=flag))
    return rows


def check(rows):
    if len(rows) != ROW_COUNT:
        fail(f"{len(rows)} rows, expected {ROW_COUNT}")
    for i, r in enumerate(rows):
        if r["id"] != i:
            fail(f"row {i} carries id {r['id']}")
        if i and (r["block"], r["group"]) < (rows[i - 1]["block"], rows[i - 1]["group"]):
            fail(f"row {i} is out of block/group order")
    if rows[0]["name"] != "var_none" or rows[-1]["name"] != "var_eof":
        fail("first or last row misnamed")
    counts = {}
    for r in rows:
        counts[r["type"]] = counts.get(r["type"], 0) + 1
    if counts != EXPECTED_TYPE_COUNTS:
        fail(f"type counts {counts}")
    flagged = [r for r in rows if r["flag"]]
    if len(flagged) != 37 or any(r["access"] != "R/W" for r in flagged):
        fail("flagged rows")
    names = [r["name"].strip() for r in rows]
    if len(set(names)) != len(names):
        fail("duplicate names")
    longest = max(rows[1:-1], key=lambda r: len(r["name"]))
    if len(longest["name"]) != 61:
        fail("longest name")


def c_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


HEADER = "// Generated by tools/gen_varcatalog.py from tools/varcatalog.txt: do not edit.\n"


def table_text(rows):
    out = [HEADER, "// block, group, id, name, access, type, size, flag\n"]
    for r in rows:
        out.append(f"{{VarBlock::{BLOCKS[r['block']]}, VarGroup::{GROUP_IDS[r['group']]}, "
                   f"{r['id']}, {c_string(r['name'])}, VarAccess::{ACCESS[r['access']]}, "
                   f"VarType::{TYPE_IDS[TYPES.index(r['type'])]}, {r['size']}, {r['flag']}}},\n")
    return "".join(out)


def write_support_skeleton(rows, path):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("// One row per catalogue id: id, readable, writable. Filled from what the\n"
                "// plug-in's translation serves; rows 801 to 805 are kept in plug-in memory.\n")
        for r in rows:
            both = 1 if 801 <= r["id"] <= 805 else 0
            f.write(f"{{{r['id']}, {both}, {both}}}, // {r['name']}\n")


def main():
    rows = parse(os.path.join(HERE, "varcatalog.txt"))
    check(rows)
    table = os.path.join(CORE, "VarCatalogTable.inc")
    if "--check" in sys.argv[1:]:
        with open(table, encoding="utf-8", newline="") as f:
            if f.read() != table_text(rows):
                fail("VarCatalogTable.inc differs from the listing")
        print(f"{len(rows)} rows match")
        return
    with open(table, "w", encoding="utf-8", newline="\n") as f:
        f.write(table_text(rows))
    if "--support-skeleton" in sys.argv[1:]:
        write_support_skeleton(rows, os.path.join(CORE, "VarCatalogSupportFs.inc"))
        write_support_skeleton(rows, os.path.join(CORE, "VarCatalogSupportXp.inc"))
    print(f"{len(rows)} rows written")


if __name__ == "__main__":
    main()
