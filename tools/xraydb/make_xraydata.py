#!/usr/bin/python3
"""Writes resources/XrayDataBase2.txt, the built-in X-ray data table, from the
Elam, Ravel and Sieber tables that Debian's python3-xraydb package ships.

    /usr/bin/python3 tools/xraydb/make_xraydata.py [OUTPUT]

The build reads the committed output and never needs this script or the
package. Run it again only to regenerate the table; review the diff.

Layout: 91 comma-separated columns; a ruler row (column numbers), the IDLINE
declaration row, a caption row, one row per element H (1) to Cf (98) and a
citation row. Every value comes from the package's tables as they stand:
none is fixed by hand, and an element or edge the tables lack stays "=".
"""

import os
import sys
from decimal import Decimal

import xraydb

NCOLS = 91
LAST_Z = 98
HC_KEV_ANGSTROM = Decimal("12.3984198")  # h*c in keV * Angstrom

# Emission lines per edge, in column order. The name on the left is the one
# the table declares; the one on the right is the package's name.
LINES = [
    ("K", [("Ka3", "Ka3"), ("Ka2", "Ka2"), ("Ka1", "Ka1"), ("Kb3", "Kb3"),
           ("Kb1", "Kb1"), ("Kb5", "Kb5"), ("Kb2", "Kb2"), ("Kb4", "Kb4")]),
    ("L1", [("Lb4", "Lb4"), ("Lb3", "Lb3"), ("Lg2", "Lg2"), ("Lg3", "Lg3")]),
    ("L2", [("Ln", "Ln"), ("Lb1", "Lb1"), ("Lg1", "Lg1"), ("Lg6", "Lg6")]),
    ("L3", [("LI", "Ll"), ("La2", "La2"), ("La1", "La1"), ("Lb6", "Lb6"),
            ("Lb215", "Lb2,15"), ("Lb5", "Lb5")]),
    ("M", [("Mg", "Mg"), ("Mz", "Mz"), ("Mb", "Mb"), ("Ma", "Ma")]),
]

# Columns 25 to 31: the classic line energies (eV, 0 where none).
CLASSIC_LINES = ["Ka2", "Ka1", "Kb1", "La2", "La1", "Lb1", "Lb2,15"]

# Edge blocks: (edge, first column). Energy keV, wavelength A, C, D.
EDGE_BLOCKS = [("K", 3), ("L1", 7), ("L2", 11), ("L3", 15), ("M1", 19)]

MISSING = "="



def num(value):
    """Shortest text that reads back as the same number."""
    text = repr(float(value))
    return text[:-2] if text.endswith(".0") else text


def dec(value):
    """Plain decimal text of a Decimal, without trailing zeros."""
    text = format(value.normalize(), "f")
    return text


def kev(ev):
    return dec(Decimal(repr(float(ev))) / 1000)


def wavelength(ev):
    return "%.6g" % float(HC_KEV_ANGSTROM / (Decimal(ev) / 1000))


def declaration_row():
    row = ["#"] * NCOLS
    row[1] = "IDLINE"
    for edge, col in EDGE_BLOCKS[:4]:
        row[col] = "AE-" + edge
    for i, edge in enumerate(["K", "L1", "L2", "L3"]):
        row[35 + i] = "w-" + edge
    col = 39
    for edge, names in LINES:
        for name, _ in names:
            row[col] = "E-%s-%s" % (edge, name)
            row[col + 1] = "Rate-%s-%s" % (edge, name)
            col += 2
    assert col == NCOLS
    return row


def caption_row():
    row = [""] * NCOLS
    row[0] = "# Symbol"
    row[1] = "Z"
    row[2] = "Atomic weight"
    for edge, col in EDGE_BLOCKS:
        n = EDGE_BLOCKS.index((edge, col)) + 1
        row[col] = "%s edge [keV]" % edge
        row[col + 1] = "%s edge wavelength [A]" % edge
        row[col + 2] = "C%d" % n
        row[col + 3] = "D%d" % n
    row[23] = "Symbol"
    row[24] = "Z"
    for i, name in enumerate(["Ka2", "Ka1", "Kb", "La2", "La1", "Lb1", "Lb2"]):
        row[25 + i] = "%s [eV]" % name
    row[32] = "K edge [eV]"
    row[33] = "L3 edge [eV]"
    row[34] = "L2 edge [eV]"
    for i, edge in enumerate(["K", "L1", "L2", "L3"]):
        row[35 + i] = "%s fluorescence yield" % edge
    col = 39
    for edge, names in LINES:
        for name, _ in names:
            row[col] = "%s %s [eV]" % (edge, name)
            row[col + 1] = "%s %s rate" % (edge, name)
            col += 2
    return row


def element_row(z):
    sym = xraydb.atomic_symbol(z)
    edges = xraydb.xray_edges(sym)
    lines = xraydb.xray_lines(sym)
    row = [MISSING] * NCOLS
    row[0] = sym
    row[1] = str(z)
    row[2] = num(xraydb.atomic_mass(sym))
    for edge, col in EDGE_BLOCKS:
        if edge in edges and edges[edge].energy > 0:
            row[col] = kev(edges[edge].energy)
    row[23] = sym
    row[24] = str(z)
    for i, name in enumerate(CLASSIC_LINES):
        row[25 + i] = num(lines[name].energy) if name in lines else "0"
    for i, edge in enumerate(["K", "L1", "L2", "L3"]):
        if edge in edges and edges[edge].fyield > 0:
            row[35 + i] = num(edges[edge].fyield)
    col = 39
    for edge, names in LINES:
        for _, pkg_name in names:
            line = lines.get(pkg_name)
            if line is not None and line.energy > 0 and line.intensity > 0:
                row[col] = num(line.energy)
                row[col + 1] = num(line.intensity)
            col += 2
    # Wavelengths and the eV copies of K, L3 and L2 follow the keV columns.
    edge_kev = {edge: row[col] for edge, col in EDGE_BLOCKS}
    for edge, col in EDGE_BLOCKS:
        if edge_kev[edge] != MISSING:
            row[col + 1] = wavelength(Decimal(edge_kev[edge]) * 1000)
    for col, edge in ((32, "K"), (33, "L3"), (34, "L2")):
        if edge_kev[edge] != MISSING:
            row[col] = dec(Decimal(edge_kev[edge]) * 1000)
    return row


def citation_row():
    db = xraydb.get_xraydb()
    version = db.get_version().replace(",", ";").replace("\n", " ")
    note = ("# Source: Elam W.T.; Ravel B.D. and Sieber J.R. (2002) Radiat. Phys."
            " Chem. 63 121-128 as shipped by Debian python3-xraydb %s (%s);"
            " every value as the source gives it"
            % (xraydb.__version__, version))
    return [note] + [""] * (NCOLS - 1)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        here, "..", "..", "resources", "XrayDataBase2.txt")
    rows = [[str(i) for i in range(NCOLS)], declaration_row(), caption_row()]
    rows += [element_row(z) for z in range(1, LAST_Z + 1)]
    rows.append(citation_row())
    for row in rows:
        assert len(row) == NCOLS, row
        assert all("," not in f for f in row), row
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        for row in rows:
            f.write(",".join(row) + "\n")


if __name__ == "__main__":
    main()
