#!/usr/bin/python3
"""The anchor figures of bench_lcf_recovery --cases from Larch.

Every case of cases.tsv, read and normalised by Larch (pre_edge with its
defaults), fitted in edge-20 .. edge+80 eV by larch.math.lincombo_fit with
weights bounded to [0, 1] summing to 1 and the energy shift varied, for
every combination of 1 to 3 references of the set's library. The
combination chosen: the best admissible fit (every weight at least 0.05)
with k components, replaced by the best with k + 1 when an F-test on
chi-square for the added parameter rejects k at the 1 % level (the rule
of kestix-xafs lcf, with Larch's points and parameters). Also the true
references alone, and the coverage of Larch's weight errors on fresh noisy
copies of the noise-only truths (--copies N, default 0).

Usage: larch_cases.py [--jobs N] [--copies N] > larch-cases.txt
"""
import itertools
import os
import sys
import time
from multiprocessing import Pool

import numpy as np
from scipy.stats import f as fdist
from larch import Group
from larch.math.lincombo_fitting import lincombo_fit
from larch.xafs import pre_edge

HERE = os.path.dirname(os.path.abspath(__file__))


def read(path):
    d = np.loadtxt(path)
    g = Group(energy=d[:, 0], mu=d[:, 1], filename=os.path.basename(path))
    pre_edge(g)
    return g


def library(set_name):
    folder = os.path.join(HERE, 'refs', set_name)
    names = sorted(n[:-4] for n in os.listdir(folder) if n.endswith('.dat'))
    return names, [read(os.path.join(folder, n + '.dat')) for n in names]


def fit(sample, comps, edge):
    k = len(comps)
    return lincombo_fit(sample, comps, minvals=[0.0] * k, maxvals=[1.0] * k, sum_to_one=True, vary_e0=True,
                        xmin=edge - 20, xmax=edge + 80)


def weights_of(out):
    return [out.params[lab].value for lab in out.weights]


def errors_of(out):
    return [out.params[lab].stderr or 0.0 for lab in out.weights]


def choose(sample, refs, edge, kmax=3):
    best = {}
    for k in range(1, kmax + 1):
        for combo in itertools.combinations(range(len(refs)), k):
            try:
                out = fit(sample, [refs[i] for i in combo], edge)
            except Exception:
                continue
            w = weights_of(out)
            if min(w) < 0.05 * sum(w):
                continue
            if k not in best or out.redchi < best[k][1].redchi:
                best[k] = (combo, out)
    chosen = None
    for k in range(1, kmax + 1):
        if k not in best:
            continue
        if chosen is None:
            chosen = best[k]
            continue
        if len(chosen[0]) != k - 1:
            break
        few, more = chosen[1], best[k][1]
        n = len(more.ydata)
        pmore = more.result.nvarys
        drop = few.chisqr - more.chisqr
        if drop <= 0:
            break
        F = drop / (more.chisqr / (n - pmore))
        if fdist.sf(F, 1, n - pmore) < 0.01:
            chosen = best[k]
        else:
            break
    return chosen


def run_case(row):
    case, kind, set_name, edge, truth, fractions, shift, rel = row
    edge = float(edge)
    names, refs = library(set_name)
    truth = truth.split('+')
    fractions = [float(x) for x in fractions.split()]
    sample = read(os.path.join(HERE, rel))
    t0 = time.time()
    chosen = choose(sample, refs, edge)
    seconds = time.time() - t0
    idx = [names.index(t) for t in truth]
    fixed = fit(sample, [refs[i] for i in idx], edge)
    fw = weights_of(fixed)
    fixed_error = max(abs(a - b) for a, b in zip(fw, fractions))
    fitted = np.zeros(len(names))
    wanted = np.zeros(len(names))
    if chosen:
        w = weights_of(chosen[1])
        for i, wi in zip(chosen[0], w):
            fitted[i] += wi / sum(w)
    for i, wi in zip(idx, fractions):
        wanted[i] += wi
    exact = chosen is not None and sorted(chosen[0]) == sorted(idx)
    return (case, kind, set_name, '+'.join(truth), '+'.join(names[i] for i in chosen[0]) if chosen else '(none)',
            0.5 * np.abs(fitted - wanted).sum(), fixed_error, exact, seconds)


def coverage_case(args):
    row, copies = args
    case, kind, set_name, edge, truth, fractions, shift, rel = row
    edge = float(edge)
    names, refs = library(set_name)
    truth = truth.split('+')
    fractions = [float(x) for x in fractions.split()]
    parts = [refs[names.index(t)] for t in truth]
    rng = np.random.default_rng(sum(map(ord, case)))
    first = max(p.energy[0] for p in parts)
    last = min(p.energy[-1] for p in parts)
    e = parts[0].energy[(parts[0].energy >= first) & (parts[0].energy <= last)]
    clean = sum(w * np.interp(e, p.energy, p.mu) / p.edge_step for w, p in zip(fractions, parts))
    counted = 1 if len(parts) == 2 else len(parts)
    n1 = n2 = total = 0
    for c in range(copies):
        g = Group(energy=e, mu=clean + rng.normal(0.0, 0.005, e.size))
        pre_edge(g)
        out = fit(g, parts, edge)
        w, s = weights_of(out), errors_of(out)
        for i in range(counted):
            d = abs(w[i] - fractions[i])
            total += 1
            n1 += d <= s[i]
            n2 += d <= 2 * s[i]
    return set_name, total, n1, n2


def main():
    jobs, copies = 4, 0
    args = sys.argv[1:]
    if '--jobs' in args:
        jobs = int(args[args.index('--jobs') + 1])
    if '--copies' in args:
        copies = int(args[args.index('--copies') + 1])
    with open(os.path.join(HERE, 'cases.tsv')) as f:
        rows = [line.rstrip('\n').split('\t') for line in f][1:]
    start = time.time()
    with Pool(jobs) as pool:
        results = pool.map(run_case, rows)
        cover = pool.map(coverage_case, [(r, copies) for r in rows if r[1] == 'noise-only']) if copies else []
    print('%-24s %-40s | %-40s %8s %6s %s' % ('case', 'true combination', 'chosen', 'misassgn', 'fixed',
                                            'max |dw| fixed'))
    tallies = {}
    for case, kind, set_name, truth, chosen, wrong, fixed_error, exact, seconds in results:
        print('%-24s %-40s | %-40s %8.4f %6s %.4f' % (case, truth, chosen, wrong,
                                                     'yes' if fixed_error <= 0.05 else 'no', fixed_error))
        for key in (kind + '/' + set_name, kind + '/all'):
            t = tallies.setdefault(key, [0, 0, 0.0, 0, 0.0])
            t[0] += 1
            t[1] += exact
            t[2] += wrong
            t[3] += fixed_error <= 0.05
            t[4] += seconds
    print('\n%-20s %5s %7s %10s %10s %9s' % ('kind/set', 'cases', 'exact', 'misassgn', 'fixed<=.05', 'search s'))
    for key in sorted(tallies):
        t = tallies[key]
        print('%-20s %5d %7d %10.4f %10d %9.1f' % (key, t[0], t[1], t[2] / t[0], t[3], t[4]))
    if cover:
        print('\ncoverage of the weight errors, %d fresh noisy copies of each noise-only truth' % copies)
        sets = {}
        for set_name, total, n1, n2 in cover:
            for key in (set_name, 'all'):
                s = sets.setdefault(key, [0, 0, 0])
                s[0] += total
                s[1] += n1
                s[2] += n2
        for key in sorted(sets):
            s = sets[key]
            print('%-10s %8d %9.1f%% %9.1f%%' % (key, s[0], 100.0 * s[1] / s[0], 100.0 * s[2] / s[0]))
    print('\nwall time %.0f s with %d jobs' % (time.time() - start, jobs))


if __name__ == '__main__':
    main()
