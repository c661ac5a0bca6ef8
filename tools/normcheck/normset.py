#!/usr/bin/python3
"""The normalisation check set: real spectra, perturbed copies of them with a
known gain, noise and energy shift, and metal foils with a tabulated edge;
and the figures of a normalisation on them.

    /usr/bin/python3 tools/normcheck/normset.py build DIR
        Writes the set into DIR (about 5 MB): DIR/orig/*.dat (energy, mu of
        each real spectrum, two columns), DIR/copy/*.dat (one perturbed copy
        of each), DIR/manifest.tsv (the copy's gain, noise and shift) and
        DIR/foils.tsv (the foils with their element, edge and tabulated
        edge energy). Deterministic: the copies come from a fixed seed.

    /usr/bin/python3 tools/normcheck/normset.py score DIR KESTIX_XAFS [NAME]
        Runs `KESTIX_XAFS normalize --write` on every original and copy and
        prints the figures: guard flips (a copy's flattened sides differ
        from its original's), copies more than 0.02 RMS from their original
        in -30..+80 eV around the original's e0, foils whose e0 lies within
        2 eV of the tabulated edge, and the edge names given.

    /usr/bin/python3 tools/normcheck/normset.py larch DIR
        The same figures for Larch's pre_edge with its defaults (no guard:
        its normalised curve is (mu - pre) / step).

The set is built from the real data of Debian's python-xraylarch-doc
(examples/xafsdata and its Athena project files, read with Larch); nothing of
it is stored in the repository. Needs python3-xraylarch and numpy.
"""

import csv
import glob
import hashlib
import os
import subprocess
import sys
import warnings

import numpy as np

warnings.filterwarnings("ignore")

EXAMPLES = "/usr/share/doc/python-xraylarch-doc/examples/xafsdata"
SEED = 24
RMS_LIMIT = 0.02
WINDOW = (-30.0, 80.0)  # eV around the original's e0
FOIL_LIMIT = 2.0  # eV

# Metal foils and the edge they were measured at: (source, group or file).
FOILS = [
    ("cu_metal_rt.xdi", None, "Cu", "K"),
    ("athena4.prj", "CuXAFS_cufoil_001", "Cu", "K"),
    ("ni_metal_rt.xdi", None, "Ni", "K"),
    ("pt_metal_rt.xdi", None, "Pt", "L3"),
    ("v_foil.xdi", None, "V", "K"),
    ("FeFoil_QXAFS_Compare.prj", "Fe_foil_500msec_stepscan_001", "Fe", "K"),
    ("FeFoil_QXAFS_Compare.prj", "Fe_foil_250msec_qxafs_001", "Fe", "K"),
    ("athena_MN.prj", "fe_foil_003", "Fe", "K"),
    ("athena4.prj", "cufoil_001", "Cu", "K"),
    ("Vathena.prj", "V_XANES_VFoil_002", "V", "K"),
    ("Ag.prj", "Ag_foil", "Ag", "K"),
    ("Au.prj", "Au_foil", "Au", "L3"),
    ("Cd.prj", "Cd_foil", "Cd", "K"),
    ("Sn.prj", "Sn_foil", "Sn", "K"),
]

# Columns that hold the absorption of a plain file, in order of preference.
MU_LABELS = ["mu", "mutrans", "xmu", "xmu_trans", "mufluor"]
TRANSMISSION = [("i0", "itrans"), ("i0", "it"), ("i0", "i1")]


def safe_name(text):
    return "".join(c if c.isalnum() or c in "-_." else "_" for c in text)


def plain_files():
    """(name, energy, mu) of the plain example files that hold a spectrum."""
    from larch.io import read_ascii

    out = []
    for path in sorted(glob.glob(os.path.join(EXAMPLES, "*"))):
        name = os.path.basename(path)
        if os.path.isdir(path) or name.endswith((".chi", ".prj")) or "chi" in name:
            continue
        try:
            g = read_ascii(path)
        except Exception:
            continue
        labels = list(g.array_labels)
        energy = np.asarray(g.data[0], dtype=float)
        mu = None
        for label in MU_LABELS:
            if label in labels:
                mu = np.asarray(getattr(g, label), dtype=float)
                break
        if mu is None:
            for i0, it in TRANSMISSION:
                if i0 in labels and it in labels:
                    with np.errstate(all="ignore"):
                        mu = np.log(np.asarray(getattr(g, i0)) / np.asarray(getattr(g, it)))
                    break
        if mu is None:
            continue
        if energy.max() < 100:  # keV
            energy = energy * 1000.0
        out.append((name, None, energy, mu))
    return out


def project_groups():
    """(project, group, energy, mu) of every group the Athena projects hold."""
    from larch.io import read_athena

    out = []
    for path in sorted(glob.glob(os.path.join(EXAMPLES, "AthenaProjectFiles", "*.prj"))):
        try:
            project = read_athena(path, do_preedge=False, do_bkg=False, do_fft=False)
        except Exception:
            continue
        for label, group in project._athena_groups.items():
            energy = getattr(group, "energy", None)
            mu = getattr(group, "mu", None)
            if energy is None or mu is None:
                continue
            out.append((os.path.basename(path), label, np.asarray(energy, float), np.asarray(mu, float)))
    return out


def usable(energy, mu):
    """A spectrum the check can use: an edge scan of at least 60 points over
    at least 80 eV, finite, with rising energies."""
    if len(energy) < 60 or len(energy) != len(mu):
        return False
    if not (np.all(np.isfinite(energy)) and np.all(np.isfinite(mu))):
        return False
    if np.any(np.diff(energy) <= 0) or energy[-1] - energy[0] < 80:
        return False
    return True


def larch_preedge(energy, mu):
    from larch import Group
    from larch.xafs import pre_edge

    g = Group(energy=energy, mu=mu)
    pre_edge(g)
    return g


def write_two_columns(path, energy, mu, title):
    with open(path, "w") as f:
        f.write("# %s\n# energy mu\n" % title)
        for e, m in zip(energy, mu):
            f.write("%.6f %.10g\n" % (e, m))


def build(directory):
    rng = np.random.default_rng(SEED)
    os.makedirs(os.path.join(directory, "orig"), exist_ok=True)
    os.makedirs(os.path.join(directory, "copy"), exist_ok=True)
    seen = set()
    rows = []
    foils = []
    foil_keys = {(s, g): (el, edge) for s, g, el, edge in FOILS}
    for source, group, energy, mu in plain_files() + project_groups():
        if not usable(energy, mu):
            continue
        digest = hashlib.sha1(np.round(energy, 4).tobytes() + np.round(mu, 8).tobytes()).hexdigest()
        if digest in seen:
            continue
        seen.add(digest)
        try:
            g = larch_preedge(energy, mu)
        except Exception:
            continue
        step = float(g.edge_step)
        if not (np.isfinite(step) and step > 0):
            continue
        index = len(rows)
        name = "%03d_%s" % (index, safe_name(source if group is None else source[:-4] + "_" + group))
        gain = float(np.exp(rng.uniform(np.log(0.5), np.log(2.0))))
        noise = float(np.exp(rng.uniform(np.log(0.002), np.log(0.01))))  # of the edge step
        shift = float(rng.uniform(-3.0, 3.0))
        sigma = noise * gain * step
        copy_mu = gain * mu + rng.normal(0.0, sigma, len(mu))
        write_two_columns(os.path.join(directory, "orig", name + ".dat"), energy, mu,
                          "%s %s" % (source, group or ""))
        write_two_columns(os.path.join(directory, "copy", name + ".dat"), energy + shift, copy_mu,
                          "perturbed copy of %s %s: gain %.6g, noise %.6g of the step, shift %.6g eV"
                          % (source, group or "", gain, noise, shift))
        rows.append([name, source, group or "", "%.6g" % gain, "%.6g" % noise, "%.6g" % shift,
                     "%.6g" % step, "%.6f" % float(g.e0)])
        if (source, group) in foil_keys:
            element, edge = foil_keys[(source, group)]
            import xraydb
            foils.append([name, element, edge, "%.6g" % xraydb.xray_edge(element, edge).energy])
    with open(os.path.join(directory, "manifest.tsv"), "w", newline="") as f:
        w = csv.writer(f, delimiter="\t", lineterminator="\n")
        w.writerow(["name", "source", "group", "gain", "noise_of_step", "shift_eV", "larch_step", "larch_e0_eV"])
        w.writerows(rows)
    with open(os.path.join(directory, "foils.tsv"), "w", newline="") as f:
        w = csv.writer(f, delimiter="\t", lineterminator="\n")
        w.writerow(["name", "element", "edge", "tabulated_eV"])
        w.writerows(foils)
    print("%d spectra, %d copies, %d foils (of %d listed) in %s"
          % (len(rows), len(rows), len(foils), len(FOILS), directory))


def read_manifest(directory):
    with open(os.path.join(directory, "manifest.tsv")) as f:
        rows = list(csv.DictReader(f, delimiter="\t"))
    with open(os.path.join(directory, "foils.tsv")) as f:
        foils = list(csv.DictReader(f, delimiter="\t"))
    return rows, foils


def rms_in_window(e_orig, n_orig, e0, e_copy, n_copy, shift):
    """RMS of the copy's curve (read at E + shift) less the original's, over
    the original's points within WINDOW of e0."""
    mask = (e_orig >= e0 + WINDOW[0]) & (e_orig <= e0 + WINDOW[1])
    if mask.sum() < 3:
        return float("nan")
    copy_at = np.interp(e_orig[mask] + shift, e_copy, n_copy)
    return float(np.sqrt(np.mean((copy_at - n_orig[mask]) ** 2)))


def run_kestix(cli, files, outdir):
    """normalize --write on the files; the row of each by its file name."""
    os.makedirs(outdir, exist_ok=True)
    rows = {}
    chunk = 200
    for i in range(0, len(files), chunk):
        part = files[i:i + chunk]
        p = subprocess.run([cli, "normalize", "--write", outdir] + part, capture_output=True, text=True)
        lines = p.stdout.splitlines()
        header = lines[0].split("\t")
        for line in lines[1:]:
            cells = line.split("\t")
            row = dict(zip(header, cells + [""] * (len(header) - len(cells))))
            rows[os.path.basename(row["file"])] = row
    return rows


def read_norm_xdi(path):
    data = np.loadtxt(path, comments="#")
    return data[:, 0], data[:, 1]


def score(directory, cli, title):
    rows, foils = read_manifest(directory)
    work = os.path.join(directory, "out-" + safe_name(title))
    names = [r["name"] + ".dat" for r in rows]
    orig = run_kestix(cli, [os.path.join(directory, "orig", n) for n in names], os.path.join(work, "orig"))
    copy = run_kestix(cli, [os.path.join(directory, "copy", n) for n in names], os.path.join(work, "copy"))
    flips = []
    beyond = []
    failed = []
    compared = 0
    for r in rows:
        n = r["name"] + ".dat"
        a, b = orig.get(n), copy.get(n)
        if not a or not b or a["normalised"] != "true" or b["normalised"] != "true":
            failed.append(r["name"])
            continue
        if a["guard"] != b["guard"]:
            flips.append("%s: %s -> %s" % (r["name"], a["guard"], b["guard"]))
        e1, n1 = read_norm_xdi(os.path.join(work, "orig", n + ".norm.xdi"))
        e2, n2 = read_norm_xdi(os.path.join(work, "copy", n + ".norm.xdi"))
        rms = rms_in_window(e1, n1, float(a["e0_eV"]), e2, n2, float(r["shift_eV"]))
        compared += 1
        if not (rms <= RMS_LIMIT):
            beyond.append("%s: %.4f" % (r["name"], rms))
    within = []
    for f in foils:
        row = orig.get(f["name"] + ".dat")
        e0 = float(row["e0_eV"]) if row and row["e0_eV"] else float("nan")
        d = e0 - float(f["tabulated_eV"])
        within.append((f["name"], f["element"] + " " + f["edge"], d, row["edge"] if row else ""))
    names_given = {}
    for r in rows:
        row = orig.get(r["name"] + ".dat")
        key = row["edge"] if row and row["edge"] else "(none)"
        names_given[key] = names_given.get(key, 0) + 1
    print("== %s: %s" % (title, cli))
    print("spectra %d, pairs both normalised %d, not normalised (original or copy) %d"
          % (len(rows), compared, len(failed)))
    print("guard flips: %d of %d" % (len(flips), compared))
    for line in flips:
        print("    " + line)
    print("copies beyond %.2f RMS in %g..%+g eV: %d of %d" % (RMS_LIMIT, WINDOW[0], WINDOW[1], len(beyond), compared))
    for line in beyond:
        print("    " + line)
    good = sum(1 for _, _, d, _ in within if abs(d) <= FOIL_LIMIT)
    print("foils within %g eV of the tabulated edge: %d of %d" % (FOIL_LIMIT, good, len(within)))
    for name, edge, d, given in within:
        print("    %-50s %-6s %+8.2f eV  named %s" % (name, edge, d, given))
    print("edge names given to the originals:")
    for key in sorted(names_given, key=lambda k: -names_given[k]):
        print("    %-10s %d" % (key, names_given[key]))
    if failed:
        print("not normalised: " + ", ".join(failed))


def larch(directory):
    rows, foils = read_manifest(directory)
    beyond = []
    compared = 0
    e0s = {}
    for r in rows:
        n = r["name"] + ".dat"
        d1 = np.loadtxt(os.path.join(directory, "orig", n))
        d2 = np.loadtxt(os.path.join(directory, "copy", n))
        try:
            g1 = larch_preedge(d1[:, 0], d1[:, 1])
            g2 = larch_preedge(d2[:, 0], d2[:, 1])
        except Exception:
            continue
        e0s[r["name"]] = float(g1.e0)
        rms = rms_in_window(d1[:, 0], np.asarray(g1.norm), float(g1.e0), d2[:, 0], np.asarray(g2.norm),
                            float(r["shift_eV"]))
        compared += 1
        if not (rms <= RMS_LIMIT):
            beyond.append("%s: %.4f" % (r["name"], rms))
    print("== Larch pre_edge (defaults)")
    print("copies beyond %.2f RMS in %g..%+g eV: %d of %d" % (RMS_LIMIT, WINDOW[0], WINDOW[1], len(beyond), compared))
    for line in beyond:
        print("    " + line)
    good = 0
    for f in foils:
        d = e0s.get(f["name"], float("nan")) - float(f["tabulated_eV"])
        good += abs(d) <= FOIL_LIMIT
        print("    %-50s %-6s %+8.2f eV" % (f["name"], f["element"] + " " + f["edge"], d))
    print("foils within %g eV of the tabulated edge: %d of %d" % (FOIL_LIMIT, good, len(foils)))


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "build":
        build(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "score":
        score(sys.argv[2], sys.argv[3], sys.argv[4] if len(sys.argv) > 4 else "kestix")
    elif len(sys.argv) >= 3 and sys.argv[1] == "larch":
        larch(sys.argv[2])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
