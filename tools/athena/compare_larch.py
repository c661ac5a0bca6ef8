#!/usr/bin/python3
"""Compares kestixXAFS's reading of Athena project files with Larch's.

    /usr/bin/python3 tools/athena/compare_larch.py [--athena-dump PATH] [FILE.prj ...]

Run by hand (not by the tests). Without files it reads every project of
Debian's python-xraylarch-doc package:
/usr/share/doc/python-xraylarch-doc/examples/xafsdata/AthenaProjectFiles/*.prj
and ../fe_athena.prj. Each file is read twice:

  - by build/tools/athena/athenaDump (our reader, spectrum/athena.cpp), which
    prints the groups read (label, record name, shift dx, energies, mu) and
    the groups skipped with their reasons;
  - by larch.io.read_athena (python3-xraylarch), without pre-edge, background
    or Fourier transform, so that its groups hold the arrays as stored.

Groups are matched by record name ($old_group) and label, in file order. For
each matched group the energies and mu must be the same doubles (both parse
the same decimal text, correctly rounded), the labels the same (Larch's label,
or the record name where a group has none), and our shift dx the negative of
Larch's bkg_params.eshift (Athena shows a point at x + eshift; we at x - dx).
One line per file (groups read and skipped by us, compared, the same energies
and mu, the same label and shift as well), each difference explained below
it, then the totals; exit 1 when the energies or mu of a compared group differ.

Larch 0.9.58 as packaged refuses arrays longer than asteval's default limit of
50000 characters per statement; the limit is raised here before it reads.
"""

import argparse
import glob
import gzip
import json
import os
import subprocess
import sys
import warnings

LARCH_DIR = "/usr/share/doc/python-xraylarch-doc/examples/xafsdata"
HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))


def larch_reader():
    warnings.simplefilter("ignore")
    import asteval

    original = asteval.Interpreter.__init__

    def init(self, *args, **kwargs):
        kwargs["max_statement_length"] = 10**8
        original(self, *args, **kwargs)

    asteval.Interpreter.__init__ = init
    from larch.io import read_athena

    return read_athena


def larch_groups(read_athena, path):
    """Larch's groups in order: (record, label, eshift, x, y, kind)."""
    project = read_athena(path, do_preedge=False, do_bkg=False, do_fft=False)
    out = []
    for key, g in project.groups.items():
        record = getattr(g, "athena_id", key)
        label = getattr(g, "label", None) or record
        eshift = getattr(g.bkg_params, "eshift", None) if hasattr(g, "bkg_params") else None
        if hasattr(g, "energy"):
            out.append((record, label, float(eshift or 0.0), list(g.energy), list(g.mu), "energy"))
        elif hasattr(g, "k"):
            out.append((record, label, float(eshift or 0.0), list(g.k), list(g.chi), "k"))
        else:
            out.append((record, label, float(eshift or 0.0), [], [], "none"))
    return out


def ours(dump, paths):
    text = subprocess.run([dump] + paths, check=True, capture_output=True, text=True).stdout
    return [json.loads(line) for line in text.splitlines()]


def records_with_undef_args(path):
    """Record names whose @args hold undef (Perl form), from the file's text."""
    raw = open(path, "rb").read()
    if raw[:2] == b"\x1f\x8b":
        raw = gzip.decompress(raw)
    names, current = set(), None
    for line in raw.decode("latin-1").splitlines():
        if line.startswith("$old_group"):
            current = line.split("'")[1] if "'" in line else None
        elif line.startswith("@args") and "undef" in line and current:
            names.add(current)
    return names


def largest_difference(a, b):
    worst = 0.0
    for u, v in zip(a, b):
        if u != v:
            worst = max(worst, abs(u - v) / max(abs(u), abs(v), 1e-300))
    return worst


def compare_file(read_athena, mine):
    """(compared, same arrays, same arrays, label and shift, notes) for one file."""
    name = os.path.basename(mine["file"])
    notes = []
    try:
        theirs = larch_groups(read_athena, mine["file"])
    except Exception as e:  # Larch refusing a file is a finding, not a failure
        theirs = None
        notes.append("Larch cannot read it: %s" % str(e).splitlines()[0][:80])
    if mine["problem"]:
        notes.append("refused by us: %s" % mine["problem"])
        if theirs is not None:
            notes.append("Larch reads %d groups" % len(theirs))
        return 0, 0, 0, notes
    if theirs is None:
        return 0, 0, 0, notes

    pool = [("read", g) for g in mine["groups"]] + [("skipped", s) for s in mine["skipped"]]
    undef_records = records_with_undef_args(mine["file"])
    compared = same_arrays = same = 0
    for record, label, eshift, x, y, kind in theirs:
        # By record name and label; else (Larch kept no label) by record name.
        match = None
        for exact in (True, False):
            for i, (what, g) in enumerate(pool):
                if g["record"] == record and (what == "skipped" or not exact or g["label"] == label):
                    match = pool.pop(i)
                    break
            if match:
                break
        if match is None:
            notes.append("Larch group %r (%s) has no counterpart" % (label, record))
            continue
        what, g = match
        if what == "skipped":
            notes.append("skipped by us, %s: %r; Larch reads it as %s" % (g["reason"], g["name"],
                                                                           "k, chi" if kind == "k" else "energy, mu"))
            continue
        compared += 1
        problems = []
        if g["x"] != x:
            problems.append("energies differ (%d vs %d points, largest relative %.3g)"
                            % (len(g["x"]), len(x), largest_difference(g["x"], x)))
        if g["y"] != y:
            problems.append("mu differs (largest relative %.3g)" % largest_difference(g["y"], y))
        label_same = g["label"] == label
        shift_same = -g["dx"] == eshift or (g["dx"] == 0 and eshift == 0)
        lost_args = record in undef_records and label == record and eshift == 0
        if lost_args and not (label_same and shift_same):
            notes.append("%r: Larch kept none of its @args (they hold undef), so its label is the record name "
                         "%r and its shift 0; ours %r and %r" % (g["name"], record, g["label"], -g["dx"]))
        else:
            if not label_same:
                problems.append("label %r vs Larch %r" % (g["label"], label))
            if not shift_same:
                problems.append("shift %r vs Larch eshift %r" % (-g["dx"], eshift))
        if problems:
            notes.append("%r: %s" % (g["name"], "; ".join(problems)))
        if g["x"] == x and g["y"] == y:
            same_arrays += 1
            same += 1 if label_same and shift_same else 0
    for what, g in pool:
        twin = [h for h in mine["groups"] if h is not g and h["label"] == g["label"]]
        if what == "read" and twin:
            notes.append("read by us as %r; Larch keeps one group per label and lost this second %r"
                         % (g["name"], g["label"]))
        else:
            notes.append("%s by us, no Larch group: %r" % (what, g["name"]))
    return compared, same_arrays, same, notes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--athena-dump", default=os.path.join(ROOT, "build/tools/athena/athenaDump"))
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    paths = args.files or sorted(glob.glob(os.path.join(LARCH_DIR, "AthenaProjectFiles", "*.prj"))) + [
        os.path.join(LARCH_DIR, "fe_athena.prj")]
    read_athena = larch_reader()
    totals = {"files": 0, "compared": 0, "arrays": 0, "same": 0, "read": 0, "skipped": 0, "refused": 0}
    for mine in ours(args.athena_dump, paths):
        compared, arrays, same, notes = compare_file(read_athena, mine)
        totals["files"] += 1
        totals["compared"] += compared
        totals["arrays"] += arrays
        totals["same"] += same
        totals["read"] += len(mine["groups"])
        totals["skipped"] += len(mine["skipped"])
        totals["refused"] += 1 if mine["problem"] else 0
        print("%-28s %-9s read %3d skipped %2d compared %3d same arrays %3d all %3d%s" % (
            os.path.basename(mine["file"]), mine["format"] or "-", len(mine["groups"]), len(mine["skipped"]),
            compared, arrays, same, "".join("\n    " + n for n in notes)))
    print("files %(files)d, refused %(refused)d; groups read %(read)d, skipped %(skipped)d; "
          "compared with Larch %(compared)d: the same energies and mu %(arrays)d, "
          "and the same label and shift as well %(same)d" % totals)
    return 0 if totals["compared"] == totals["arrays"] else 1


if __name__ == "__main__":
    sys.exit(main())
