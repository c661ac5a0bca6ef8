#!/usr/bin/python3
"""Builds the recovery benchmark's references and mixtures from real spectra.

References: raw mu(E) of standards from the Athena projects and demo files
that Debian's python-xraylarch-doc ships (read with Larch's read_athena; a
group's stored energy shift is applied), written as two columns.

Mixtures, in mu: each reference scaled to a unit edge step (Larch's pre_edge
with its defaults), interpolated linearly onto the first component's
energies where every component has points, summed with the true fractions:
  noise-only  the library's own scans, Gaussian noise of 0.5 % of the step;
  hidden      scans that are not the library's where a project holds more
              than one per material (Cu HERFD), otherwise the library's,
              with a gain of 0.5..2, a sloped background (offset up to half
              the step, slope up to a tenth of it per 100 eV), 0.5 % noise
              and an energy shift within +-1 eV.
Fractions are drawn as in the demo-spectra table: each at least 0.15.

Writes refs/<set>/<name>.dat, noise-only/<case>.dat, hidden/<case>.dat and
cases.tsv (case, kind, set, edge_eV, references, fractions, shift_eV, file).
Deterministic: numpy's default_rng with fixed seeds.
"""
import os
import sys

import numpy as np
from larch import Group
from larch.io import read_athena
from larch.xafs import pre_edge

DOC = '/usr/share/doc/python-xraylarch-doc/examples'
PRJ = DOC + '/xafsdata/AthenaProjectFiles'
HERE = os.path.dirname(os.path.abspath(__file__))

# set: (edge eV, project, {library name: group}, {library name: [other scans]})
SETS = {
    'se': (12658.0, PRJ + '/Se_Standards.prj',
           {n: 'Se_%s__merge6' % n for n in ('CoSe', 'Cu2Se', 'CuSe', 'HgSe', 'NiSe', 'ZnSe', 'Se0',
                                             'Na2SeO3', 'Na2SeO4')}, {}),
    'cuherfd': (8979.0, PRJ + '/CuHERFD_standards.prj',
                {n: 'CuHERFD_%s_001' % n for n in ('Cu_Foil', 'CuS', 'Cu2S', 'nanoCuO', 'Cu_I_O', 'Chalcopyrite',
                                                   'CuSO4')},
                {n: ['CuHERFD_%s_002' % n, 'CuHERFD_%s_003' % n] for n in ('Cu_Foil', 'CuS', 'Cu2S', 'nanoCuO',
                                                                          'Cu_I_O', 'Chalcopyrite', 'CuSO4')}),
    'au': (11919.0, DOC + '/pca/cyanobacteria.prj',
           {n: n for n in ('Au_foil', 'Au1_Cl', 'Au3_Cl_aq', 'Au_hydroxide', 'Au_cyanide', 'Au_thiocyanide',
                           'Au_sulphide', 'Au_thiosulphate_aq', 'Au_thiomalate_aq')}, {}),
    'feglass': (7112.0, PRJ + '/FeXAFS_Glasses.prj',
                {n: 'fe_%s_001' % n for n in ('wb3', 'gt8', 'df2', 'bp9', 'zt6', 'bx1', 'ms4', 'hl7')}, {}),
}
# cases per set: (noise-only, hidden)
COUNTS = {'se': (10, 18), 'cuherfd': (10, 18), 'au': (10, 16), 'feglass': (0, 16)}


def groups_of(project):
    p = read_athena(project, do_preedge=False, do_bkg=False, do_fft=False)
    out = {}
    for name, g in p._athena_groups.items():
        shift = getattr(g.bkg_params, 'eshift', 0.0) or 0.0
        out[name] = (np.asarray(g.energy, float) + float(shift), np.asarray(g.mu, float))
    return out


def write_columns(path, e, mu, header):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        for line in header:
            f.write('# %s\n' % line)
        f.write('# energy mu\n')
        for x, y in zip(e, mu):
            f.write('%.4f %.7g\n' % (x, y))


def unit_step(e, mu, edge):
    g = Group(energy=e, mu=mu)
    pre_edge(g, e0=None)
    return mu / g.edge_step


def fractions(k, rng):
    w = rng.exponential(1.0, k)
    return 0.15 + (1.0 - 0.15 * k) * w / w.sum()


def mixture(parts, w):
    first = max(p[0][0] for p in parts)
    last = min(p[0][-1] for p in parts)
    e = parts[0][0]
    e = e[(e >= first) & (e <= last)]
    y = np.zeros_like(e)
    for (pe, py), wi in zip(parts, w):
        y += wi * np.interp(e, pe, py)
    return e, y


def main():
    rows = []
    for set_name, (edge, project, library, others) in SETS.items():
        groups = groups_of(project)
        names = list(library)
        scaled = {}
        for n in names:
            e, mu = groups[library[n]]
            write_columns(os.path.join(HERE, 'refs', set_name, n + '.dat'), e, mu,
                          ['%s of %s' % (library[n], os.path.relpath(project, DOC)),
                           'from python-xraylarch-doc (Debian), read with larch.io.read_athena'])
            scaled[n] = (e, unit_step(e, mu, edge))
        alt = {}
        for n, scans in others.items():
            alt[n] = [(groups[s][0], unit_step(groups[s][0], groups[s][1], edge)) for s in scans]
        combos = [c for k in (2, 3) for c in __import__('itertools').combinations(names, k)]
        noise_count, hidden_count = COUNTS[set_name]
        for kind, count, seed in (('noise-only', noise_count, 11), ('hidden', hidden_count, 23)):
            rng = np.random.default_rng([seed, sum(map(ord, set_name))])
            picks = rng.choice(len(combos), size=count, replace=False)
            for index, pick in enumerate(sorted(picks)):
                truth = combos[pick]
                w = fractions(len(truth), rng)
                if kind == 'hidden' and alt:
                    parts = [alt[n][int(rng.integers(len(alt[n])))] for n in truth]
                else:
                    parts = [scaled[n] for n in truth]
                e, y = mixture(parts, w)
                shift = 0.0
                if kind == 'hidden':
                    gain = np.exp(np.log(0.5) + rng.random() * np.log(4.0))
                    offset = rng.random() - 0.5
                    slope = (rng.random() - 0.5) * 0.2 / 100.0
                    shift = float(rng.uniform(-1.0, 1.0))
                    y = gain * (y + offset + slope * (e - edge) + rng.normal(0.0, 0.005, e.size))
                    e = e + shift
                else:
                    y = y + rng.normal(0.0, 0.005, e.size)
                case = '%s-%s-%02d' % (kind, set_name, index + 1)
                rel = os.path.join(kind, case + '.dat')
                write_columns(os.path.join(HERE, rel), e, y,
                              ['%s mixture of %s' % (kind, ' + '.join('%.4f %s' % (wi, n) for wi, n in zip(w, truth))),
                               'energy shift %.4f eV; made by make_cases.py' % shift])
                rows.append((case, kind, set_name, '%g' % edge, '+'.join(truth), ' '.join('%.6f' % x for x in w),
                             '%.6f' % shift, rel))
    with open(os.path.join(HERE, 'cases.tsv'), 'w') as f:
        f.write('case\tkind\tset\tedge_eV\treferences\tfractions\tshift_eV\tfile\n')
        for r in rows:
            f.write('\t'.join(r) + '\n')
    print('%d cases' % len(rows))


if __name__ == '__main__':
    sys.exit(main())
