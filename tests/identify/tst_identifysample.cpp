// Identifying a sample in one step on the real demo spectra: a perturbed
// copy of a reference ranks that reference first and is fitted by it alone;
// a known mixture of two references is fitted by those two at their known
// fractions; the outcomes that identify nothing say why.
#include "identify/identify.h"
#include "tests/spectrum/identification.h"

#include <QtTest>

#include <memory>
#include <random>

namespace {

// The Fe K references of the demo spectra.
std::vector<identification::Reference> ironReferences()
{
    // Filled by readGroup and returned by value, so each test owns its references and can hand out
    // pointers to them without touching those of another test.
    std::vector<identification::Reference> refs;
    QString problem;
    // The group is picked by its position in groups(), so a change of the order there changes
    // which spectra these tests run on.
    const identification::Group iron = identification::groups().at(1);
    // A failed read only warns here and returns what was read; the tests that compare refs.size()
    // with 3 then stop before they index into it.
    if (!identification::readGroup(QStringLiteral(KX_DEMO_SPECTRA_DIR), iron, refs, problem))
        qWarning("%s", qPrintable(problem));
    return refs;
}

// Pointers into the elements of refs, in the same order. The vector must outlive the list and must
// not grow or shrink while the list is in use. Because the order is kept, position i in the list
// is refs[i], which is what lets a test compare the positions in a result with those from
// indexOf().
QList<XafsSpectrum *> spectraOf(std::vector<identification::Reference> &refs)
{
    QList<XafsSpectrum *> list;
    for (identification::Reference &r : refs)
        list << &r.spectrum;
    return list;
}

// Position of the reference read from `file`, or -1 if there is none. The callers use the result
// as an index at once, so they must name a file of the iron group.
int indexOf(const std::vector<identification::Reference> &refs, const QString &file)
{
    for (size_t i = 0; i < refs.size(); ++i)
        if (refs[i].file == file)
            return int(i);
    return -1;
}

// `fraction` of a's normalised curve plus the rest of b's, on a's energies
// where both have data: a sample of known composition.
XafsSpectrum mixture(identification::Reference &a, identification::Reference &b, double fraction)
{
    XafsSpectrum s;
    // The overlap of the two curves runs from the later start to the earlier end, so valueAt() is
    // never asked for an energy beyond the data of either. Both norm curves must be filled before
    // the call.
    const double from = std::max(a.spectrum.norm.minX, b.spectrum.norm.minX);
    const double to = std::min(a.spectrum.norm.maxX, b.spectrum.norm.maxX);
    // Weights are `fraction` and 1 - fraction, so they sum to 1: with 0.6, a point where a is 1.0
    // and b is 0.5 becomes 0.6 * 1.0 + 0.4 * 0.5 = 0.8.
    for (const QPointF &p : a.spectrum.norm.points) {
        if (p.x() >= from && p.x() <= to)
            s.addPoint(p.x(),
                       fraction * a.spectrum.norm.valueAt(p.x()) + (1 - fraction) * b.spectrum.norm.valueAt(p.x()));
    }
    // Set by hand, since the spectrum is built point by point here and not by readFile().
    s.valid = true;
    return s;
}

} // namespace

// Each test reads the references anew, prepares a sample, mostly with setUpAtEdge() at the edge it
// was measured at, and passes both to identifySample() with 7112.0 as the energy. The checks then
// go from the status to the ranking, the references taken into the fit, and the fit itself.
class TestIdentifySample : public QObject
{
    Q_OBJECT

private slots:
    void ownReferenceFirst_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("perturbation");
        // One row for each pair of file and perturbation. The perturbation travels as an int and
        // is cast back in the test.
        for (const QString &file :
             {QStringLiteral("fe2o3_rt1.xmu"), QStringLiteral("fe3c_rt.xdi"), QStringLiteral("feo_rt1.xdi")})
            for (identification::Perturbation p : identification::perturbations())
                QTest::newRow(qPrintable(file + QLatin1Char(' ') + identification::perturbationName(p)))
                    << file << int(p);
    }
    // The copy's own reference ranks first and the chosen fit is that one
    // reference, with a weight of 1 within the fit's error.
    void ownReferenceFirst()
    {
        QFETCH(QString, file);
        QFETCH(int, perturbation);
        std::vector<identification::Reference> refs = ironReferences();
        QCOMPARE(refs.size(), size_t(3));
        const int own = indexOf(refs, file);
        // The seed depends only on the kind of perturbation, so a failing row can be run again
        // with the same random numbers.
        std::mt19937_64 rng(23 + perturbation);
        XafsSpectrum sample = identification::perturbed(refs[own], identification::Perturbation(perturbation), rng);
        identification::setUpAtEdge(sample, 7112.0);

        const IdentifyResult r = identifySample(sample, spectraOf(refs), 7112.0);
        QCOMPARE(r.status, IdentifyResult::Status::Identified);
        QCOMPARE(r.comparison.ranking.size(), 3);
        // `position` counts in the list given to identifySample(), which has the order of refs, so
        // it can be compared with `own` directly.
        QCOMPARE(r.comparison.ranking.first().position, own);
        QCOMPARE(r.fitted.first(), own);
        QVERIFY(r.fitRan);
        QCOMPARE(r.fit.status, LcfResult::Fitted);
        const LcfFit &chosen = r.fit.fits.first();
        QCOMPARE(chosen.components(), 1);
        // Two steps lead back to a reference: the fit's references index r.fitted, and r.fitted
        // holds positions in the list. If r.fitted were {2, 0, 1}, reference 0 of the fit would be
        // refs[2].
        QCOMPARE(r.fitted.at(chosen.references.first()), own);
        QVERIFY2(std::abs(chosen.weights.first() - 1.0) < 1e-9, qPrintable(QString::number(chosen.weights.first())));
    }

    // 60 % Fe2O3 and 40 % FeO: the chosen fit holds both at their fractions.
    void knownMixture()
    {
        std::vector<identification::Reference> refs = ironReferences();
        QCOMPARE(refs.size(), size_t(3));
        const int fe2o3 = indexOf(refs, QStringLiteral("fe2o3_rt1.xmu"));
        const int feo = indexOf(refs, QStringLiteral("feo_rt1.xdi"));
        XafsSpectrum sample = mixture(refs[fe2o3], refs[feo], 0.6);
        identification::setUpAtEdge(sample, 7112.0);
        IdentifySettings settings;
        settings.ranking.align = false; // the mixture lies on the references' own energies
        const IdentifyResult r = identifySample(sample, spectraOf(refs), 7112.0, settings);
        QCOMPARE(r.status, IdentifyResult::Status::Identified);
        QCOMPARE(r.fit.status, LcfResult::Fitted);
        const LcfFit &chosen = r.fit.fits.first();
        QCOMPARE(chosen.components(), 2);
        // Weights keyed by position in refs, so the check does not depend on the order in which
        // the fit lists its two components.
        QMap<int, double> weightOf;
        for (int i = 0; i < chosen.components(); ++i)
            weightOf.insert(r.fitted.at(chosen.references.at(i)), chosen.weights.at(i));
        QVERIFY(weightOf.contains(fe2o3) && weightOf.contains(feo));
        // The tolerance accepts 0.58 to 0.62 here and 0.38 to 0.42 for the other part.
        QVERIFY2(std::abs(weightOf.value(fe2o3) - 0.6) < 0.02, qPrintable(QString::number(weightOf.value(fe2o3))));
        QVERIFY2(std::abs(weightOf.value(feo) - 0.4) < 0.02, qPrintable(QString::number(weightOf.value(feo))));
    }

    // --top bounds the references fitted, and the fit's components with
    // them; without the fit only the ranking is made.
    void topAndRankOnly_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("fit");
        // Expected size of r.fitted, the smaller of top and the three references: a top of 10
        // gives 3. The last row expects 3 as well, so the references are picked even when no fit
        // follows.
        QTest::addColumn<int>("fitted");
        QTest::newRow("top 1") << 1 << true << 1;
        QTest::newRow("top 2") << 2 << true << 2;
        QTest::newRow("top above the references") << 10 << true << 3;
        QTest::newRow("rank only") << 5 << false << 3;
    }
    void topAndRankOnly()
    {
        QFETCH(int, top);
        QFETCH(bool, fit);
        QFETCH(int, fitted);
        std::vector<identification::Reference> refs = ironReferences();
        std::mt19937_64 rng(5);
        XafsSpectrum sample = identification::perturbed(refs[0], identification::Perturbation::Noise, rng);
        identification::setUpAtEdge(sample, 7112.0);
        IdentifySettings settings;
        settings.top = top;
        settings.fit = fit;
        const IdentifyResult r = identifySample(sample, spectraOf(refs), 7112.0, settings);
        QCOMPARE(r.status, IdentifyResult::Status::Identified);
        QCOMPARE(r.fitted.size(), fitted);
        QCOMPARE(r.fitRan, fit);
        if (fit) {
            QCOMPARE(r.fit.status, LcfResult::Fitted);
            // The bound holds for every fit in the list, not just for the chosen first one: at
            // most 1 component for a top of 1, at most 3 for a top of 10.
            for (const LcfFit &f : r.fit.fits)
                QVERIFY(f.components() <= std::min(top, 3));
        }
    }

    void nothingIdentified_data()
    {
        QTest::addColumn<QString>("sampleKind");
        QTest::addColumn<bool>("withReferences");
        QTest::addColumn<int>("status");
        // Each row spoils one thing and names the status that must come of it, passed as an int.
        QTest::newRow("sample of three points")
            << "three points" << true << int(IdentifyResult::Status::SampleNotNormalised);
        QTest::newRow("sample at another edge") << "copper" << true << int(IdentifyResult::Status::SampleOutsideWindow);
        QTest::newRow("no references") << "iron" << false << int(IdentifyResult::Status::NoReferences);
    }
    void nothingIdentified()
    {
        QFETCH(QString, sampleKind);
        QFETCH(bool, withReferences);
        QFETCH(int, status);
        std::vector<identification::Reference> refs = ironReferences();
        XafsSpectrum sample;
        if (sampleKind == QLatin1String("three points")) {
            // The points lie on both sides of 7112, so it is their small number, not their range,
            // that stands in the way of normalising.
            sample.addPoint(7000, 0.1);
            sample.addPoint(7112, 0.5);
            sample.addPoint(7200, 1.0);
            sample.valid = true;
            identification::setUpAtEdge(sample, 7112.0);
        } else if (sampleKind == QLatin1String("copper")) {
            QVERIFY(sample.readFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_rt01.xmu")));
            // Set up at its own edge, 8979, while the identification below is asked for at 7112:
            // the sample is refused for where its data lie, not for want of preparation.
            identification::setUpAtEdge(sample, 8979.0);
        } else {
            // An unchanged copy of a reference, so the empty list of references is the one thing
            // left that can stop the identification.
            sample = refs[0].spectrum;
        }
        const IdentifyResult r =
            identifySample(sample, withReferences ? spectraOf(refs) : QList<XafsSpectrum *>(), 7112.0);
        QCOMPARE(int(r.status), status);
        // Whatever the reason, no fit may have run and no reference may be listed as fitted.
        QVERIFY(!r.fitRan);
        QVERIFY(r.fitted.isEmpty());
    }

    void methodsText()
    {
        IdentifySettings s;
        // Pins the defaults too: untouched settings align by derivative and rank by the centred
        // metric. Changing a default breaks this line.
        QCOMPARE(identifyMethodsText(s), QStringLiteral("derivative alignment, centred similarity"));
        s.ranking.align = false;
        s.ranking.metric = SimilarityMetric::Angle;
        QCOMPARE(identifyMethodsText(s), QStringLiteral("no alignment, angle similarity"));
    }
};

// Starts without a GUI application, as nothing here makes a widget.
QTEST_GUILESS_MAIN(TestIdentifySample)
#include "tst_identifysample.moc"
