// The table of a fit's components and the library report in words: group
// names where the sample cannot tell references apart, each component's
// weight and error as the engine found them, in columns of their own.
#include "spectrum/gui/fitresultmodel.h"
#include "tests/spectrum/curves.h"

#include <QtTest>

#include <deque>

namespace {

// References are sampled every 0.2 eV and the mixture every 0.5 eV, all from 8900 to 9200 eV, so
// the fit has to bring two different grids together.
XafsSpectrum withNormalisedCurve(const Curve &f, double spacing = 0.2)
{
    return spectrumOfCurve(f, 8900, 9200, spacing);
}

} // namespace

class TstFitResult : public QObject
{
    Q_OBJECT

private slots:
    void componentsWithTheirGroups_data();
    void componentsWithTheirGroups();
    void nothingShownWithoutAFit();
};

// The copy's shift and the line the report must hold for it. The report gives the move that brings
// the copy back, so its sign is opposite: a copy 4 eV higher is listed at -4.0 eV.
void TstFitResult::componentsWithTheirGroups_data()
{
    QTest::addColumn<double>("copyShift"); // eV, of the copy of curve 1
    QTest::addColumn<QString>("line");     // the report's line
    QTest::newRow("identical") << 0.0 << QStringLiteral("c1 \u2248 c1 copy: not told apart");
    QTest::newRow("4 eV apart")
        << 4.0 << QStringLiteral("c1 \u2248 c1 copy: the same material at another calibration (c1 copy at -4.0 eV)");
}

void TstFitResult::componentsWithTheirGroups()
{
    QFETCH(double, copyShift);
    QFETCH(QString, line);
    const QList<Curve> all = curves().mid(0, 4);
    const Curve one = all.at(1);
    // The library holds pointers into this container, so it must outlive the fit. A deque also
    // leaves its elements in place when it grows at the end.
    std::deque<XafsSpectrum> refs;
    for (const Curve &f : all)
        refs.push_back(withNormalisedCurve(f));
    // Evaluating curve 1 at e - copyShift moves it up: what curve 1 has at 9000 eV, the copy has
    // at 9004 eV when the shift is 4.
    refs.push_back(withNormalisedCurve([one, copyShift](double e) { return one(e - copyShift); }));
    QList<XafsSpectrum *> library;
    for (XafsSpectrum &s : refs)
        library.append(&s);
    // Names go by position in the library, so their order must follow the order in which refs was
    // filled.
    const QStringList names = {"c0", "c1", "c2", "c3", "c1 copy"};
    XafsSpectrum sample =
        withNormalisedCurve([&all](double e) { return 0.4 * all.at(1)(e) + 0.6 * all.at(3)(e); }, 0.5);
    const LcfResult r = fitLibrary(sample, library, 9000);
    QCOMPARE(r.status, LcfResult::Fitted);

    FitResultModel model;
    model.setResult(r, names);
    // Five references but two rows: curve 1 and its copy share a row as one group, and curve 3 has
    // the other.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), FitResultModel::kColumns);
    const LcfFit &best = r.fits.first();
    QStringList shown;
    for (int row = 0; row < 2; ++row) {
        shown << model.index(row, FitResultModel::ReferenceColumn).data().toString();
        // Weight and error as the engine gave them, each in its column.
        QCOMPARE(model.index(row, FitResultModel::WeightColumn).data(FitResultModel::ValueRole).toDouble(),
                 best.weights.at(row));
        QCOMPARE(model.index(row, FitResultModel::ErrorColumn).data(FitResultModel::ValueRole).toDouble(),
                 best.weightErrors.at(row));
        QCOMPARE(model.index(row, FitResultModel::WeightColumn).data().toString(),
                 QString::number(best.weights.at(row), 'f', 3));
        QCOMPARE(model.index(row, FitResultModel::ErrorColumn).data().toString(),
                 QString::number(best.weightErrors.at(row), 'f', 3));
    }
    // The order of the components in the fit is not part of what is tested, so the names are
    // sorted before comparing.
    std::sort(shown.begin(), shown.end());
    QCOMPARE(shown, QStringList({"c1 | c1 copy", "c3"}));
    // The mixture the sample is, to the engine's accuracy.
    const int c3 = best.references.indexOf(3);
    // indexOf gives -1 when curve 3 is not in the fit, and the at() calls below need a valid
    // index.
    QVERIFY(c3 >= 0);
    QVERIFY(std::fabs(best.weights.at(c3) - 0.6) < 0.01);
    QCOMPARE(FitResultModel::weightText(best, c3),
             QStringLiteral("%1 \u00b1 %2").arg(QString::number(best.weights.at(c3), 'f', 3),
                                                QString::number(best.weightErrors.at(c3), 'f', 3)));

    const QStringList lines = FitResultModel::reportLines(r, names);
    QVERIFY2(lines.contains(line), qPrintable(lines.join('\n')));
}

void TstFitResult::nothingShownWithoutAFit()
{
    FitResultModel model;
    LcfResult stopped;
    stopped.status = LcfResult::Cancelled;
    model.setResult(stopped, {"a"});
    QCOMPARE(model.rowCount(), 0);
    LcfResult fitted;
    // A result can claim to be fitted and still hold no fits. The model and the report must both
    // come out empty then, not reach for a first fit.
    fitted.status = LcfResult::Fitted;
    model.setResult(fitted, {"a"});
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(FitResultModel::reportLines(fitted, {"a"}).isEmpty());
}

QTEST_MAIN(TstFitResult)
#include "tst_fitresult.moc"
