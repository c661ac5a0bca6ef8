#!/usr/bin/python3
"""The PCA parity data of tst_pca: a matrix of normalised spectra on a
common grid, and what Larch's pca_train and pca_fit make of it.

spectra.tsv: the Au L3 spectra of Larch's PCA example (cyanobacteria.prj
from python-xraylarch-doc, Debian), each normalised by Larch's pre_edge
with the example's parameters and read linearly on the grid 11900 ..
12020 eV in 0.5 eV steps; columns energy, the eight samples d_*, then the
standards (targets).
larch_pca.tsv: eigenvalues, the IND array and nsig of pca_train on the
eight samples (arrayname norm, the grid as it is), and the chi-square of
pca_fit (rescale=False) of each standard with ncomps = 3.
"""
import os

import numpy as np
from larch import Group
from larch.io import read_athena
from larch.math.pca import pca_train, pca_fit
from larch.xafs import pre_edge

HERE = os.path.dirname(os.path.abspath(__file__))
PRJ = '/usr/share/doc/python-xraylarch-doc/examples/pca/cyanobacteria.prj'
SAMPLES = ['d_0_12', 'd_2_42', 'd_4_73', 'd_7_03', 'd_9_33', 'd_20', 'd_33', 'd_720']
TARGETS = ['Au_foil', 'Au3_Cl_aq', 'Au_hydroxide', 'Au_sulphide', 'Au_thiocyanide', 'Au_thiosulphate_aq']

project = read_athena(PRJ, do_preedge=False, do_bkg=False, do_fft=False)
grid = np.arange(11900.0, 12020.0 + 1e-9, 0.5)
columns = {}
for name in SAMPLES + TARGETS:
    g = project._athena_groups[name]
    group = Group(energy=np.asarray(g.energy, float), mu=np.asarray(g.mu, float))
    pre_edge(group, pre1=-150, pre2=-30, nnorm=1, norm1=150, norm2=850)
    columns[name] = np.interp(grid, group.energy, group.norm)

with open(os.path.join(HERE, 'spectra.tsv'), 'w') as f:
    f.write('energy\t' + '\t'.join(SAMPLES + TARGETS) + '\n')
    for q, e in enumerate(grid):
        f.write('%.1f\t' % e + '\t'.join(repr(float(columns[n][q])) for n in SAMPLES + TARGETS) + '\n')

# pca_train on exactly those values
groups = [Group(energy=grid, norm=columns[n], filename=n) for n in SAMPLES]
model = pca_train(groups, arrayname='norm', xmin=grid[0], xmax=grid[-1])
with open(os.path.join(HERE, 'larch_pca.tsv'), 'w') as f:
    f.write('# Larch %s pca_train / pca_fit on spectra.tsv (make_larch_reference.py)\n' % __import__('larch').__version__)
    f.write('eigenvalues\t' + '\t'.join(repr(float(v)) for v in model.eigenvalues) + '\n')
    f.write('ind\t' + '\t'.join(repr(float(v)) for v in model.ind) + '\n')
    f.write('nsig\t%d\n' % int(model.nsig))
    for n in TARGETS:
        t = Group(energy=grid, norm=columns[n], filename=n)
        pca_fit(t, model, ncomps=3, rescale=False)
        f.write('chi_square\t%s\t%s\n' % (n, repr(float(t.pca_result.chi_square))))
print(model.eigenvalues, model.nsig)
