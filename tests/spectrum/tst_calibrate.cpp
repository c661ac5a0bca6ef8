// Calibration: to the tabulated edge by e0, to a reference spectrum by the
// derivatives; the shift becomes the calibration, under any alignment.
#include "spectrum/calibrate.h"
#include "tests/spectrum/synthetic.h"

#include <QtTest>

namespace {

XafsSpectrum sample(const char *name)
{
    XafsSpectrum s;
    s.readFile(QStringLiteral(KX_SAMPLES_DIR "/") + QLatin1String(name));
    s.setNormalisationMode(NormalisationMode::Adaptive);
    s.setEdgeWindow(8979, 100, 100);
    return s;
}

// The copper foil sample with its energies moved up by `shift` eV and its
// absorption scaled by `gain`, as a second beamline might measure it.
XafsSpectrum movedCopy(const XafsSpectrum &s, double shift, double gain)
{
    XafsSpectrum out;
    for (const QPointF &p : s.points)
        out.addPoint(p.x() + shift, gain * p.y());
    out.valid = true;
    out.setNormalisationMode(NormalisationMode::Adaptive);
    out.setEdgeWindow(8979 + shift, 100, 100);
    return out;
}

} // namespace

class TstCalibrate : public QObject
{
    Q_OBJECT

private slots:
    void toTabulatedEdge();
    void toReference_data();
    void toReference();
    void refusals();
    void fitTakesTheCalibration();
};

void TstCalibrate::toTabulatedEdge()
{
    // An edge at 9003 eV calibrated to a tabulated 9000 eV: shown 3 eV
    // lower, with an alignment of 1 eV kept on top.
    SyntheticEdge p;
    p.edge = 9003;
    XafsSpectrum s = makeEdgeSpectrum(p);
    s.setNormalisationMode(NormalisationMode::Adaptive);
    s.setEdgeWindow(9000, 100, 100);
    s.setAlignmentShift(1.0);
    const Calibration c = calibrateToEdge(s, 9000.0);
    QCOMPARE(c.status, Calibration::Status::Calibrated);
    QVERIFY2(qAbs(c.edgeEv - 9002) < 0.6, qPrintable(QString::number(c.edgeEv))); // shown, with the alignment
    QCOMPARE(c.targetEv, 9000.0);
    QCOMPARE(c.movedEv, c.edgeEv - 9000.0);
    QCOMPARE(s.calibrationShiftEv, c.movedEv);
    QCOMPARE(c.shiftEv, s.calibrationShiftEv);
    QCOMPARE(s.alignmentShiftEv(), 1.0);
    QCOMPARE(s.norm.dx, s.dx);
    QVERIFY(qAbs((s.e0 - s.dx) - 9000.0) < 1e-9);
    QCOMPARE(calibrationText(c), QStringLiteral("calibrated"));
}

void TstCalibrate::toReference_data()
{
    QTest::addColumn<double>("shift");
    QTest::addColumn<double>("gain");
    QTest::newRow("4 eV up") << 4.0 << 1.0;
    QTest::newRow("2.5 eV down, a gain of 1.5") << -2.5 << 1.5;
}

void TstCalibrate::toReference()
{
    // The foil sample and a copy of it moved by a known shift: calibrated
    // onto the sample, the copy gets that shift (to 0.1 eV).
    QFETCH(double, shift);
    QFETCH(double, gain);
    XafsSpectrum reference = sample("cu_foil_k.xmu");
    XafsSpectrum copy = movedCopy(reference, shift, gain);
    const Calibration c = calibrateToReference(copy, reference);
    QCOMPARE(c.status, Calibration::Status::Calibrated);
    QVERIFY2(qAbs(c.shiftEv - shift) < 0.1, qPrintable(QString::number(c.shiftEv)));
    QCOMPARE(copy.calibrationShiftEv, c.shiftEv);
    QCOMPARE(copy.dx, c.shiftEv);
    QVERIFY(c.agreement > 0.99);
    QCOMPARE(reference.dx, 0.0);
}

void TstCalibrate::refusals()
{
    XafsSpectrum reference = sample("cu_foil_k.xmu");
    // Edges 30 eV apart with a bound of 20 eV: nothing moves.
    XafsSpectrum far = movedCopy(reference, 30.0, 1.0);
    Calibration c = calibrateToReference(far, reference);
    QCOMPARE(c.status, Calibration::Status::BeyondBound);
    QCOMPARE(far.dx, 0.0);
    QVERIFY2(calibrationText(c).contains(QLatin1String("(the bound is 20 eV): not calibrated")),
             qPrintable(calibrationText(c)));
    c = calibrateToEdge(far, 8979.0);
    QCOMPARE(c.status, Calibration::Status::BeyondBound);
    QCOMPARE(far.dx, 0.0);
    // ... and a wider bound calibrates it.
    c = calibrateToReference(far, reference, 40.0);
    QCOMPARE(c.status, Calibration::Status::Calibrated);
    QVERIFY(qAbs(far.dx - 30.0) < 0.1);

    // No tabulated edge; a reference that does not normalise; a spectrum
    // that does not.
    XafsSpectrum s = sample("cu_foil_k.xmu");
    QCOMPARE(calibrateToEdge(s, 0.0).status, Calibration::Status::NoTabulatedEdge);
    XafsSpectrum flat;
    for (int i = 0; i < 50; ++i)
        flat.addPoint(8900 + 4 * i, 1.0);
    flat.valid = true;
    QCOMPARE(calibrateToReference(s, flat).status, Calibration::Status::ReferenceNotNormalised);
    QCOMPARE(calibrateToReference(flat, reference).status, Calibration::Status::NotNormalised);
    QCOMPARE(calibrateToEdge(flat, 8979.0).status, Calibration::Status::NotNormalised);
    QCOMPARE(s.dx, 0.0);
}

void TstCalibrate::fitTakesTheCalibration()
{
    // A reference calibrated by 1.5 eV and aligned by 3 eV more: within a
    // fit it sits at its calibration, afterwards where the alignment put it.
    XafsSpectrum s = sample("cu_foil_k.xmu");
    s.setCalibrationShift(1.5);
    s.setAlignmentShift(3.0);
    QCOMPARE(s.dx, 4.5);
    {
        const AtCalibration scope({&s});
        QCOMPARE(s.dx, 1.5);
        QCOMPARE(s.norm.dx, 1.5);
        QCOMPARE(s.alignmentShiftEv(), 0.0);
    }
    QCOMPARE(s.dx, 4.5);
    QCOMPARE(s.norm.dx, 4.5);
}

QTEST_APPLESS_MAIN(TstCalibrate)
#include "tst_calibrate.moc"
