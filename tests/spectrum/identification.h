// The identification check: does a perturbed copy of a reference spectrum
// rank its own unperturbed original first among all references of its
// element and edge? Shared by the identification test and benchmark.
//
// References are the distinct measurements of the real spectra in
// demo/spectra (several files there hold the same scan: cu.xmu is
// cu_10k.xmu, cu_metal_rt.xdi is cu_rt01.xmu, feo_xafs.dat and
// feo_exafs_pnccat2001.dat are feo_rt1.xdi, fe3c_k.xdi of the samples is
// fe3c_rt.xdi). The copper group holds four measurements of one foil (10 K,
// 50 K, 150 K and room temperature, two beamlines): replicates that differ
// only in thermal damping and calibration, the hard part of the check.
//
// Two counts are kept: the original itself first, and a measurement of
// the same sample first (the original or one of its replicates). Replicate
// pairs are checked on their own too: a perturbed copy of one foil
// measurement, against the references without its own original, should
// rank another measurement of the foil first.
//
// A copy is perturbed, with a fixed seed, by a gain (0.5 to 2, even on a
// log scale), a sloped background (an offset of up to half the edge step
// and a slope of up to a tenth of it per 100 eV), Gaussian noise of 1 % of
// the edge step, and an energy shift of -3 to +3 eV; by one of them alone
// or by all of them together.
#pragma once

#include "spectrum/ranking.h"
#include "spectrum/spectrum.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace identification {

struct Group
{
    QString name;        // "Cu K"
    double edgeEv;       // tabulated edge energy
    QStringList files;   // in demo/spectra
    QStringList samples; // what each file measured; replicates share one
    // A short XANES scan of each file: only its points from cutBelow below
    // to cutAbove above its own edge (e0 of the whole scan normalised at
    // edgeEv) are kept, as light-element XANES scans are taken. 0, 0: the
    // whole scan.
    double cutBelow = 0.0;
    double cutAbove = 0.0;
    bool isCut() const { return cutBelow > 0 || cutAbove > 0; }
};

inline QList<Group> groups()
{
    const QString foil = QStringLiteral("Cu foil");
    return {
        {QStringLiteral("Cu K"),
         8979.0,
         {QStringLiteral("cu_10k.xmu"), QStringLiteral("cu_50k.xmu"), QStringLiteral("cu_150k.xmu"),
          QStringLiteral("cu_rt01.xmu"), QStringLiteral("cu_romanglass.xdi")},
         {foil, foil, foil, foil, QStringLiteral("Cu in Roman glass")}},
        {QStringLiteral("Fe K"),
         7112.0,
         {QStringLiteral("fe2o3_rt1.xmu"), QStringLiteral("fe3c_rt.xdi"), QStringLiteral("feo_rt1.xdi")},
         {QStringLiteral("Fe2O3"), QStringLiteral("Fe3C"), QStringLiteral("FeO")}},
    };
}

// The groups of groups() cut to short XANES scans, 30 eV below to 50 eV
// above each file's edge.
inline QList<Group> shortXanesGroups()
{
    QList<Group> list = groups();
    for (Group &g : list) {
        g.name += QStringLiteral(" XANES");
        g.cutBelow = 30.0;
        g.cutAbove = 50.0;
    }
    return list;
}

enum class Perturbation { Gain, Background, Noise, Shift, All };

inline QList<Perturbation> perturbations()
{
    return {Perturbation::Gain, Perturbation::Background, Perturbation::Noise, Perturbation::Shift, Perturbation::All};
}

inline QString perturbationName(Perturbation p)
{
    switch (p) {
    case Perturbation::Gain:
        return QStringLiteral("gain");
    case Perturbation::Background:
        return QStringLiteral("background");
    case Perturbation::Noise:
        return QStringLiteral("noise");
    case Perturbation::Shift:
        return QStringLiteral("shift");
    case Perturbation::All:
        break;
    }
    return QStringLiteral("all");
}

// One way of aligning and ranking.
struct Method
{
    QString name;
    CompareMethods methods;
};

inline QList<Method> methods()
{
    QList<Method> list;
    for (int align = 0; align < 3; ++align) {
        for (int metric = 0; metric < 2; ++metric) {
            Method m;
            m.methods.align = align > 0;
            m.methods.alignMethod = align == 2 ? AlignMethod::Derivative : AlignMethod::FirstPeak;
            m.methods.metric = metric == 0 ? SimilarityMetric::Angle : SimilarityMetric::Pearson;
            m.name = QStringLiteral("%1 / %2").arg(align == 0       ? QStringLiteral("no alignment")
                                                       : align == 1 ? QStringLiteral("first peak")
                                                                    : QStringLiteral("derivative"),
                                                   metric == 0 ? QStringLiteral("angle") : QStringLiteral("pearson"));
            list.append(m);
        }
    }
    return list;
}

// A reference: its points as read and its normalisation at the group's
// edge (a work of that edge: window +-100 eV).
struct Reference
{
    QString file;
    QString sample;
    XafsSpectrum spectrum;
    double edgeStep = 0.0; // post-edge minus pre-edge line at e0
};

// The normalisation every spectrum of the check is set up with: the
// application's default unless a caller (the benchmark's --normalisation)
// chooses another.
inline NormalisationMode &checkedNormalisation()
{
    static NormalisationMode mode = NormalisationMode::Adaptive;
    return mode;
}

inline void setUpAtEdge(XafsSpectrum &s, double edgeEv)
{
    s.setNormalisationMode(checkedNormalisation());
    s.setEdgeWindow(edgeEv, 100, 100);
    s.norm.dx = s.dx;
    s.normalise();
}

// Reads the references of a group from `dir`; false when one does not
// read or normalise.
inline bool readGroup(const QString &dir, const Group &g, std::vector<Reference> &out, QString &problem)
{
    for (int i = 0; i < g.files.size(); ++i) {
        const QString &file = g.files.at(i);
        Reference r;
        r.file = file;
        r.sample = g.samples.value(i);
        r.spectrum.setColumnRule(ColumnRule::Labels);
        if (!r.spectrum.readFile(dir + QLatin1Char('/') + file)) {
            problem = file + QStringLiteral(": not read");
            return false;
        }
        setUpAtEdge(r.spectrum, g.edgeEv);
        if (!r.spectrum.normalised) {
            problem = file + QStringLiteral(": does not normalise");
            return false;
        }
        if (g.isCut()) {
            XafsSpectrum cut;
            for (const QPointF &p : std::as_const(r.spectrum.points))
                if (p.x() >= r.spectrum.e0 - g.cutBelow && p.x() <= r.spectrum.e0 + g.cutAbove)
                    cut.addPoint(p.x(), p.y());
            cut.valid = true;
            r.spectrum = cut;
            setUpAtEdge(r.spectrum, g.edgeEv);
            if (!r.spectrum.normalised) {
                problem = file + QStringLiteral(" (cut): does not normalise");
                return false;
            }
        }
        r.edgeStep = r.spectrum.postLine.valueAt(r.spectrum.e0) - r.spectrum.preLine.valueAt(r.spectrum.e0);
        out.push_back(std::move(r));
    }
    return true;
}

// A perturbed copy of a reference's points (not yet normalised).
inline XafsSpectrum perturbed(const Reference &r, Perturbation kind, std::mt19937_64 &rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const bool all = kind == Perturbation::All;
    const double gain = all || kind == Perturbation::Gain ? std::exp(std::log(0.5) + unit(rng) * std::log(4.0)) : 1.0;
    const bool background = all || kind == Perturbation::Background;
    const double offset = background ? (unit(rng) - 0.5) * r.edgeStep : 0.0;
    const double slope = background ? (unit(rng) - 0.5) * 0.2 * r.edgeStep / 100.0 : 0.0; // per eV
    const double shift = all || kind == Perturbation::Shift ? (unit(rng) - 0.5) * 6.0 : 0.0;
    const bool noise = all || kind == Perturbation::Noise;
    std::normal_distribution<double> gauss(0.0, 0.01 * r.edgeStep);
    XafsSpectrum s;
    const double e0 = r.spectrum.e0;
    for (const QPointF &p : r.spectrum.points) {
        double y = p.y() + offset + slope * (p.x() - e0);
        if (noise)
            y += gauss(rng);
        s.addPoint(p.x() + shift, gain * y);
    }
    s.valid = true;
    return s;
}

// The ranking of the references `candidates` (indices into refs) against
// the copy: indices into refs, best first.
inline QList<std::size_t> ranking(const std::vector<Reference> &refs, const QList<std::size_t> &candidates,
                                  XafsSpectrum copy, double edgeEv, const CompareMethods &methods)
{
    setUpAtEdge(copy, edgeEv);
    // Alignment shifts the candidates: each case starts from unshifted copies.
    std::vector<XafsSpectrum> spectra;
    spectra.reserve(size_t(candidates.size()));
    for (std::size_t c : candidates)
        spectra.push_back(refs[c].spectrum);
    QList<XafsSpectrum *> shown = {&copy};
    for (XafsSpectrum &c : spectra)
        shown.append(&c);
    const QList<double> grid = comparisonGrid(edgeEv, 50.0, 150.0);
    const SpectrumComparison c = alignAndCompare(shown, 0, methods, grid);
    QList<std::size_t> order;
    for (const SpectrumRank &r : c.ranking)
        order.append(candidates.at(r.position - 1));
    return order;
}

// Top-1 counts of one method, per perturbation kind over every reference
// of every group and `copies` perturbed copies of each.
struct Tally
{
    QList<int> cases;    // one per perturbations()
    QList<int> original; // the original ranked first
    QList<int> sample;   // a measurement of the same sample ranked first
    int pairCases = 0;   // replicate pairs: copies of a replicate against the others
    int pairs = 0;       // ... that ranked a replicate first
    QStringList misses;  // "cu_50k.xmu (noise #3): cu_10k.xmu first"
};

inline QList<std::size_t> allOf(const std::vector<Reference> &refs)
{
    QList<std::size_t> all;
    for (std::size_t i = 0; i < refs.size(); ++i)
        all.append(i);
    return all;
}

inline Tally tally(const QList<std::vector<Reference>> &referenceGroups, const QList<Group> &groupList,
                   const CompareMethods &methods, int copies, unsigned seed)
{
    Tally t;
    const QList<Perturbation> kinds = perturbations();
    for (int k = 0; k < kinds.size(); ++k) {
        t.cases.append(0);
        t.original.append(0);
        t.sample.append(0);
        for (int g = 0; g < groupList.size(); ++g) {
            const std::vector<Reference> &refs = referenceGroups.at(g);
            for (std::size_t r = 0; r < refs.size(); ++r) {
                QList<std::size_t> others;
                for (std::size_t o = 0; o < refs.size(); ++o)
                    if (o != r)
                        others.append(o);
                bool replicated = false;
                for (std::size_t o : others)
                    replicated = replicated || refs[o].sample == refs[r].sample;
                // The same copies for every method: the seed depends on the
                // case only.
                std::mt19937_64 rng(seed + 1000u * unsigned(k) + 100u * unsigned(g) + unsigned(r));
                for (int c = 0; c < copies; ++c) {
                    const XafsSpectrum copy = perturbed(refs[r], kinds.at(k), rng);
                    const QList<std::size_t> order = ranking(refs, allOf(refs), copy, groupList.at(g).edgeEv, methods);
                    ++t.cases[k];
                    if (!order.isEmpty() && order.first() == r)
                        ++t.original[k];
                    else
                        t.misses.append(QStringLiteral("%1 (%2 #%3): %4 first")
                                            .arg(refs[r].file, perturbationName(kinds.at(k)))
                                            .arg(c)
                                            .arg(order.isEmpty() ? QStringLiteral("none") : refs[order.first()].file));
                    if (!order.isEmpty() && refs[order.first()].sample == refs[r].sample)
                        ++t.sample[k];
                    if (!replicated)
                        continue;
                    const QList<std::size_t> pair = ranking(refs, others, copy, groupList.at(g).edgeEv, methods);
                    ++t.pairCases;
                    if (!pair.isEmpty() && refs[pair.first()].sample == refs[r].sample)
                        ++t.pairs;
                    else
                        t.misses.append(QStringLiteral("%1 (%2 #%3, replicates only): %4 first")
                                            .arg(refs[r].file, perturbationName(kinds.at(k)))
                                            .arg(c)
                                            .arg(pair.isEmpty() ? QStringLiteral("none") : refs[pair.first()].file));
                }
            }
        }
    }
    return t;
}

} // namespace identification
