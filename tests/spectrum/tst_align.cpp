// Peak alignment: first-peak search and shifts.
#include "spectrum/align.h"
#include "tests/spectrum/synthetic.h"

#include <QtTest>

namespace {

// A normalisable spectrum with a white-line peak at `peak` eV.
XafsSpectrum withPeak(double peak)
{
    SyntheticEdge p;
    p.edge = peak - 15;
    p.first = peak - 215;
    p.last = peak + 585;
    p.points = 801;   // 1 eV apart, on whole eV
    p.peakAt = peak;
    p.peakHeight = 0.6;
    p.peakWidth = 5;
    return makeEdgeSpectrum(p);
}

}  // namespace

class TstAlign : public QObject
{
    Q_OBJECT

private slots:
    void firstPeak_data();
    void firstPeak();
    void threeSpectra();
    void referenceKeepsItsShift();
    void spectraWithoutPeakAreSkipped();
    void tooFewPoints();
    void shiftText_data();
    void shiftText();
};

void TstAlign::firstPeak_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<int>("index");
    QTest::newRow("peak") << QList<double>{0.1, 0.5, 0.95, 1.2, 1.1, 1.3, 1.0} << 0.9 << 3;
    QTest::newRow("rising to the last point") << QList<double>{0.1, 0.95, 0.96, 0.97} << 0.9 << -1;
    QTest::newRow("plateau takes its first point") << QList<double>{0.5, 0.95, 0.95, 0.95, 0.8} << 0.9 << 1;
    QTest::newRow("never above the threshold") << QList<double>{0.1, 0.5, 0.8, 0.7} << 0.9 << -1;
    QTest::newRow("threshold is strict") << QList<double>{0.9, 0.8} << 0.9 << -1;
    QTest::newRow("first point") << QList<double>{0.95, 0.9} << 0.9 << 0;
    QTest::newRow("one value") << QList<double>{5.0} << 0.9 << -1;
    QTest::newRow("none") << QList<double>{} << 0.9 << -1;
}

void TstAlign::firstPeak()
{
    QFETCH(QList<double>, values);
    QFETCH(double, threshold);
    QFETCH(int, index);
    QCOMPARE(firstPeakIndex(values, threshold), index);
}

void TstAlign::threeSpectra()
{
    XafsSpectrum a = withPeak(9000);
    XafsSpectrum b = withPeak(9002);
    XafsSpectrum c = withPeak(8997);
    const PeakAlignment r = alignSpectra({&a, &b, &c}, 0.9);
    QCOMPARE(r.reference, 0);
    QCOMPARE(r.referenceEnergy, 9000.0);
    QCOMPARE(r.results.size(), 3);
    QCOMPARE(r.results[0].status, PeakShift::Reference);
    QCOMPARE(r.results[0].peakEnergy, 9000.0);
    QCOMPARE(r.results[1].status, PeakShift::Shifted);
    QCOMPARE(r.results[1].shift, 2.0);
    QCOMPARE(r.results[1].shiftText, QStringLiteral("2"));
    QCOMPARE(r.results[2].status, PeakShift::Shifted);
    QCOMPARE(r.results[2].shift, -3.0);
    QCOMPARE(r.results[2].shiftText, QStringLiteral("-3"));
    // Nothing is shifted by the computation itself.
    QCOMPARE(b.dx, 0.0);
    QCOMPARE(c.dx, 0.0);
}

void TstAlign::referenceKeepsItsShift()
{
    // Peaks are taken at stored energies; shifts already there do not count.
    XafsSpectrum a = withPeak(9000);
    a.dx = 4;
    XafsSpectrum b = withPeak(9002);
    b.dx = -7;
    const PeakAlignment r = alignSpectra({&a, &b}, 0.9);
    QCOMPARE(r.results[0].status, PeakShift::Reference);
    QCOMPARE(r.results[0].peakEnergy, 9000.0);
    QCOMPARE(r.results[1].shift, 2.0);
    QCOMPARE(a.norm.dx, 4.0);   // copied before normalising
    QCOMPARE(b.norm.dx, -7.0);
}

void TstAlign::spectraWithoutPeakAreSkipped()
{
    XafsSpectrum notNormalised;
    notNormalised.addPoint(9000, 1);
    notNormalised.addPoint(9001, 2);
    notNormalised.addPoint(9002, 3);
    SyntheticEdge flat;   // plain step, never above 1.3 once normalised
    XafsSpectrum noPeak = makeEdgeSpectrum(flat);
    XafsSpectrum a = withPeak(9001);
    XafsSpectrum b = withPeak(8999);
    const PeakAlignment r = alignSpectra({&notNormalised, &noPeak, &a, &b}, 1.3);
    QCOMPARE(r.results[0].status, PeakShift::NotNormalised);
    QCOMPARE(r.results[1].status, PeakShift::NoPeak);
    QCOMPARE(r.reference, 2);
    QCOMPARE(r.results[2].status, PeakShift::Reference);
    QCOMPARE(r.results[3].status, PeakShift::Shifted);
    QCOMPARE(r.results[3].shift, -2.0);
    QVERIFY(r.results[1].shiftText.isEmpty());
}

void TstAlign::tooFewPoints()
{
    XafsSpectrum one;
    one.addPoint(9000, 1);
    one.normalised = true;   // a normalised copy of a single point
    one.norm.addPoint(9000, 1);
    const PeakAlignment r = alignSpectra({&one}, 0.9);
    QCOMPARE(r.results[0].status, PeakShift::TooFewPoints);
    QCOMPARE(r.reference, -1);
    QVERIFY(alignSpectra({}, 0.9).results.isEmpty());
}

void TstAlign::shiftText_data()
{
    QTest::addColumn<double>("shift");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 2.0 << "2";
    QTest::newRow("six digits") << 1.23456789 << "1.23457";
    QTest::newRow("negative") << -0.35 << "-0.35";
    QTest::newRow("large") << 1234567.0 << "1.23457e+06";
}

void TstAlign::shiftText()
{
    QFETCH(double, shift);
    QFETCH(QString, text);
    QCOMPARE(::shiftText(shift), text);
}

QTEST_APPLESS_MAIN(TstAlign)
#include "tst_align.moc"
