#!/usr/bin/python3
"""Writes the replicate scans of the merge test and Larch's merge of them.

    /usr/bin/python3 tools/normcheck/mergeref.py [DIR]

DIR (default tests/data/merge) receives fenis_ni_rt_xafs_00N.dat for N = 3
to 8 (energy and mu of six replicate Ni K scans of FeNiS2.0 at room
temperature, two columns, as the Athena project file Ni_FeNiS20_RT.prj of
Debian's python-xraylarch-doc holds them) and larch_merge.dat: Larch 0.9.58's
merge_groups of the six (its defaults: cubic interpolation onto the first
scan's energies, trimmed to the shortest range), with the edge step of
Larch's pre_edge on it in the header. Needs python3-xraylarch.
"""

import os
import sys
import warnings

warnings.filterwarnings("ignore")

from larch import __version__ as larch_version
from larch.io import merge_groups, read_athena
from larch.xafs import pre_edge

PROJECT = ("/usr/share/doc/python-xraylarch-doc/examples/xafsdata/AthenaProjectFiles/"
           "Ni_FeNiS20_RT.prj")
SCANS = ["fenis_ni_rt_xafs_%03d" % i for i in range(3, 9)]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "tests", "data", "merge")
    os.makedirs(out, exist_ok=True)
    project = read_athena(PROJECT, do_preedge=False, do_bkg=False, do_fft=False)
    groups = [project._athena_groups[name] for name in SCANS]
    for name, g in zip(SCANS, groups):
        with open(os.path.join(out, name + ".dat"), "w") as f:
            f.write("# %s of Ni_FeNiS20_RT.prj (python-xraylarch-doc)\n# energy mu\n" % name)
            for e, m in zip(g.energy, g.mu):
                f.write("%.4f %.10g\n" % (e, m))
    merged = merge_groups(groups)
    pre_edge(merged)
    with open(os.path.join(out, "larch_merge.dat"), "w") as f:
        f.write("# Larch %s merge_groups of %s (defaults)\n" % (larch_version, " ".join(SCANS)))
        f.write("# edge_step %.10g (Larch pre_edge of the merge)\n" % merged.edge_step)
        f.write("# energy mu\n")
        for e, m in zip(merged.energy, merged.mu):
            f.write("%.4f %.10g\n" % (e, m))


if __name__ == "__main__":
    main()
