// The fit run on a worker thread: the same result as the engine called
// directly, progress that only grows, a stop that leaves no result, copies
// of the spectra taken at the start, the refusal before any work, and only
// the newest of overlapping runs reporting.
#include "spectrum/fitjob.h"
#include "tests/spectrum/curves.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <deque>

namespace {

// The curve f every `spacing` eV over 8900 .. 9200 eV, with noise.
XafsSpectrum withNormalisedCurve(const Curve &f, double spacing = 0.2, double noise = 0.0, unsigned seed = 1)
{
    return spectrumOfCurve(f, 8900, 9200, spacing, noise, seed);
}

// References that differ from each other (edge position, white line and
// oscillation); n of them.
std::deque<XafsSpectrum> manyReferences(int n)
{
    // A deque keeps its elements in place while it grows at the end. The tests take pointers into
    // the finished list and hand them to the job.
    std::deque<XafsSpectrum> list;
    for (int i = 0; i < n; ++i) {
        // The edge moves up with every i, so no two references are alike even though the white
        // line repeats after 37 and the period after 11. With 40 references the edges run from
        // 8995 to 9009.43 eV, with 120 to 9039.03 eV.
        const double edge = 8995 + 0.37 * i;
        const double line = 0.2 + 0.01 * (i % 37);
        const double period = 6 + 0.3 * (i % 11);
        // Captured by value: edge, line and period are locals of this pass of the loop, so the
        // curve carries its own copies.
        list.push_back(withNormalisedCurve([=](double e) {
            return logistic(e, edge, 1.5) + line * gauss(e, edge + 6, 3)
                + 0.1 * std::sin((e - 9000) / period) * logistic(e, 9005, 3);
        }));
    }
    return list;
}

// The pointers lead into the list itself, so it must outlive them and keep its elements. Order is
// kept: position i here is the number i by which a fit names its reference.
QList<const XafsSpectrum *> pointersTo(const std::deque<XafsSpectrum> &list)
{
    QList<const XafsSpectrum *> p;
    for (const XafsSpectrum &s : list)
        p.append(&s);
    return p;
}

// The finished signal carries the run number as argument 0 and the result as argument 1. Call this
// only once the spy holds a signal, since at() needs an existing entry.
FitJobResult resultOf(const QSignalSpy &spy, int index = 0)
{
    return spy.at(index).at(1).value<FitJobResult>();
}

} // namespace

class TstFitJob : public QObject
{
    Q_OBJECT

private slots:
    // Registered before any spy is made, because a spy stores the arguments of a signal as
    // QVariant and the result is read back from there.
    void initTestCase() { qRegisterMetaType<FitJobResult>(); }
    void sameResultAsTheEngine_data();
    void sameResultAsTheEngine();
    void progressGrowsToTheTotal();
    void stopLeavesNoResult();
    void fitsTheSpectraAsTheyWereAtTheStart();
    void tooManyCombinationsRefusedAtOnce();
    void onlyTheNewestRunReports();
};

void TstFitJob::sameResultAsTheEngine_data()
{
    // One weight for each curve of curves(), by index. The sample is mixed with weights.at(i), so
    // a sixth curve there would need a sixth weight in every row.
    QTest::addColumn<QList<double>>("weights");
    QTest::addColumn<bool>("sumToOne");
    QTest::addColumn<double>("maxShift");
    QTest::newRow("two of five, sum one") << QList<double>{0.6, 0, 0.4, 0, 0} << true << 3.0;
    // These weights add up to 0.9, a mixture that a fit bound to a sum of one could not match
    // exactly.
    QTest::newRow("three of five, sum free") << QList<double>{0.2, 0.3, 0, 0.4, 0} << false << 3.0;
    QTest::newRow("one, no shift") << QList<double>{0, 0, 0, 0, 1} << true << 0.0;
}

void TstFitJob::sameResultAsTheEngine()
{
    QFETCH(QList<double>, weights);
    QFETCH(bool, sumToOne);
    QFETCH(double, maxShift);
    const QList<Curve> parts = curves();
    std::deque<XafsSpectrum> refs;
    for (const Curve &f : parts)
        refs.push_back(withNormalisedCurve(f));
    // The sample differs from the references in more than its weights. Reading the parts at e +
    // 0.7 puts each feature 0.7 eV lower, so an edge at 9000 appears at 8999.3. That is within a
    // shift limit of 3, but out of reach in the row with limit 0, where both calls must still
    // agree.
    const XafsSpectrum sample = withNormalisedCurve(
        [&](double e) {
            double y = 0;
            for (int i = 0; i < parts.size(); ++i)
                y += weights.at(i) * parts.at(i)(e + 0.7);
            return y;
        },
        0.5, 0.004, 7);
    LcfSettings settings;
    settings.sumToOne = sumToOne;
    settings.maxShift = maxShift;

    FitJob job;
    QSignalSpy finished(&job, &FitJob::finished);
    const int run = job.start(sample, pointersTo(refs), 9000, settings);
    QVERIFY(job.isRunning());
    QVERIFY(finished.wait(30000));
    QVERIFY(!job.isRunning());
    QCOMPARE(finished.at(0).at(0).toInt(), run);
    const FitJobResult got = resultOf(finished);

    // fitLibrary takes pointers to spectra it may change, so the direct call gets copies of its
    // own and the inputs of the job stay as they were.
    XafsSpectrum directSample = sample;
    std::deque<XafsSpectrum> directRefs = refs;
    QList<XafsSpectrum *> library;
    for (XafsSpectrum &s : directRefs)
        library.append(&s);
    const LcfResult expected = fitLibrary(directSample, library, 9000, settings);

    QCOMPARE(got.result.status, LcfResult::Fitted);
    QCOMPARE(got.result.chosenComponents, expected.chosenComponents);
    // The sizes are compared first: a failed QCOMPARE leaves the test, so at(i) below cannot run
    // past the shorter list.
    QCOMPARE(got.result.fits.size(), expected.fits.size());
    for (int i = 0; i < expected.fits.size(); ++i) {
        QCOMPARE(got.result.fits.at(i).references, expected.fits.at(i).references);
        QCOMPARE(got.result.fits.at(i).weights, expected.fits.at(i).weights);
        QCOMPARE(got.result.fits.at(i).weightErrors, expected.fits.at(i).weightErrors);
        QCOMPARE(got.result.fits.at(i).shifts, expected.fits.at(i).shifts);
    }
    // The job delivers curves for one fit only, the first in the list, so the direct ones are
    // worked out for that fit too.
    const LcfCurves curves = lcfCurves(directSample, library, expected.fits.first());
    QCOMPARE(got.curves.energies, curves.energies);
    QCOMPARE(got.curves.fit, curves.fit);
}

void TstFitJob::progressGrowsToTheTotal()
{
    const std::deque<XafsSpectrum> refs = manyReferences(40);
    const XafsSpectrum sample = withNormalisedCurve([](double e) { return logistic(e, 9001, 1.5); }, 0.5);
    FitJob job;
    QSignalSpy progress(&job, &FitJob::progress);
    QSignalSpy finished(&job, &FitJob::finished);
    job.start(sample, pointersTo(refs), 9000, LcfSettings());
    QVERIFY(finished.wait(60000));
    QCOMPARE(resultOf(finished).result.status, LcfResult::Fitted);

    // The 3 has to equal the component limit in a default LcfSettings, or the totals in the
    // reports will not match.
    const qsizetype total = lcfCombinationCount(40, 3);
    QVERIFY(!progress.isEmpty());
    qsizetype last = 0;
    for (const QList<QVariant> &report : progress) {
        const qsizetype done = report.at(1).value<qsizetype>();
        QCOMPARE(report.at(2).value<qsizetype>(), total);
        // Equal counts in a row are allowed, a step back is not. The check after the loop also
        // demands a last report at the full total.
        QVERIFY(done >= last);
        last = done;
    }
    QCOMPARE(last, total);
}

void TstFitJob::stopLeavesNoResult()
{
    const std::deque<XafsSpectrum> refs = manyReferences(120);
    const XafsSpectrum sample = withNormalisedCurve([](double e) { return logistic(e, 9001, 1.5); }, 0.5);
    FitJob job;
    QSignalSpy progress(&job, &FitJob::progress);
    QSignalSpy finished(&job, &FitJob::finished);
    // Stopped at its first report of combinations done, well before the end.
    connect(&job, &FitJob::progress, &job, [&job](int, qsizetype done, qsizetype total) {
        // With job as the context object, this runs in the thread job lives in, from its event
        // loop. It may call stop() again for reports that were already on their way.
        if (done < total)
            job.stop();
    });
    job.start(sample, pointersTo(refs), 9000, LcfSettings());
    QVERIFY(finished.wait(60000));
    QVERIFY(!progress.isEmpty());
    // Proves that the stop was really asked for: had the first report already been the total, the
    // lambda would have done nothing.
    QVERIFY(progress.first().at(1).value<qsizetype>() < progress.first().at(2).value<qsizetype>());
    QCOMPARE(finished.size(), 1);
    const FitJobResult r = resultOf(finished);
    QCOMPARE(r.result.status, LcfResult::Cancelled);
    QVERIFY(r.result.fits.isEmpty());
    QVERIFY(r.curves.energies.isEmpty());
    QVERIFY(!job.isRunning());
    // No report follows the stopped run's end.
    const qsizetype reports = progress.size();
    // Runs the event loop for a while, so that a late queued report would be delivered and
    // counted. Without it the comparison below could not fail.
    QTest::qWait(50);
    QCOMPARE(progress.size(), reports);
}

void TstFitJob::fitsTheSpectraAsTheyWereAtTheStart()
{
    const QList<Curve> parts = curves();
    std::deque<XafsSpectrum> refs;
    for (const Curve &f : parts)
        refs.push_back(withNormalisedCurve(f));
    XafsSpectrum sample = withNormalisedCurve([&](double e) { return 0.5 * parts.at(1)(e) + 0.5 * parts.at(3)(e); });
    FitJob job;
    QSignalSpy finished(&job, &FitJob::finished);
    job.start(sample, pointersTo(refs), 9000, LcfSettings());
    // The works change at once: the fit still sees the spectra it was given.
    sample = XafsSpectrum();
    // Assigning in place keeps the addresses valid, so a job still reading through its pointers
    // would find empty spectra rather than the ones it was given.
    for (XafsSpectrum &s : refs)
        s = XafsSpectrum();
    QVERIFY(finished.wait(30000));
    const FitJobResult r = resultOf(finished);
    QCOMPARE(r.result.status, LcfResult::Fitted);
    QCOMPARE(r.result.fits.first().references, QList<int>({1, 3}));
    QVERIFY(std::fabs(r.result.fits.first().weights.at(0) - 0.5) < 1e-3);
}

void TstFitJob::tooManyCombinationsRefusedAtOnce()
{
    // 2,000 references at K = 3: refused on the count, with no spectrum
    // read (these have no points at all, and are not even normalised).
    std::deque<XafsSpectrum> refs(2000);
    const XafsSpectrum sample;
    FitJob job;
    QSignalSpy finished(&job, &FitJob::finished);
    job.start(sample, pointersTo(refs), 9000, LcfSettings());
    QCOMPARE(finished.size(), 0); // queued, never from inside start()
    QVERIFY(finished.wait(5000));
    const FitJobResult r = resultOf(finished);
    QCOMPARE(r.result.status, LcfResult::TooManyCombinations);
    // A refusal still reports the count. Triples alone come to 2000 * 1999 * 1998 / 6 =
    // 1,331,334,000.
    QCOMPARE(r.result.combinations, lcfCombinationCount(2000, 3));
    QVERIFY(r.result.combinations > kLcfMaxCombinations);
}

void TstFitJob::onlyTheNewestRunReports()
{
    const std::deque<XafsSpectrum> many = manyReferences(120);
    const QList<Curve> parts = curves();
    std::deque<XafsSpectrum> few;
    for (const Curve &f : parts)
        few.push_back(withNormalisedCurve(f));
    const XafsSpectrum sample = withNormalisedCurve([&](double e) { return parts.at(2)(e); }, 0.5);
    FitJob job;
    QSignalSpy finished(&job, &FitJob::finished);
    // The large library comes first so that this run is still busy when the small one starts on
    // the same job.
    const int first = job.start(sample, pointersTo(many), 9000, LcfSettings());
    const int second = job.start(sample, pointersTo(few), 9000, LcfSettings());
    QVERIFY(second != first);
    QVERIFY(finished.wait(60000));
    // Leaves time for a finished signal of the replaced run to arrive, which the count below would
    // then show as 2.
    QTest::qWait(100);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), second);
    const FitJobResult r = resultOf(finished);
    QCOMPARE(r.result.status, LcfResult::Fitted);
    // The sample is curve 2 itself, so one reference must be enough although more are allowed.
    QCOMPARE(r.result.fits.first().references, QList<int>({2}));
}

// The job reports through the event loop, so a QCoreApplication is needed, though no GUI.
QTEST_GUILESS_MAIN(TstFitJob)
#include "tst_fitjob.moc"
