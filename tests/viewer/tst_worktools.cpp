// The normalisation panel, Calibrate and Merge on the window's works: a
// setting typed for one work and applied to all shown, a calibration and a
// merge ending as works of the lists, the fit taken at the calibration (so
// an alignment before it changes nothing), the alignment's "not aligned"
// notes and an edge without a tabulated energy.
#include "elements/xraydata.h"
#include "spectrum/gui/calibratedialog.h"
#include "spectrum/gui/mergedialog.h"
#include "spectrum/gui/normpanel.h"
#include "spectrum/gui/viewer.h"
#include "testsupport/viewerform.h"
#include "spectrum/gui/worktools.h"
#include "tests/spectrum/synthetic.h"
#include "work/work.h"

#include <QJsonObject>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

QString demoFile(const char *name)
{
    return QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + QLatin1String(name);
}

// The viewer, its two lists, the panel and the tools, as the main window
// sets them up.
struct Window
{
    Works searchWorks;
    Works localWorks;
    Viewer viewer;
    NormPanel *panel;
    WorkTools tools;
    QStringList logLines;

    Window() : panel(new NormPanel(&viewer)), tools(&viewer, &searchWorks, &localWorks, panel)
    {
        viewer.searchWorks = &searchWorks;
        viewer.localWorks = &localWorks;
        attachPanel(&viewer, panel, QStringLiteral("Normalisation"));
        viewer.resize(1200, 760);
        viewer.layout()->activate();
        // Every work is shown, whatever edge the viewer's list names.
        ViewerForm(viewer).ShowOnlyTargetEdge->setChecked(false);
        QObject::connect(&tools, &WorkTools::log, [this](const QString &m) { logLines << m; });
        QObject::connect(&viewer, &Viewer::log, [this](const QString &m) { logLines << m; });
    }
    ~Window()
    {
        searchWorks.clear();
        localWorks.clear();
    }

    // As the main window makes a work of a dropped file.
    Work *addLocal(const QString &path)
    {
        XafsSpectrum s;
        s.setColumnRule(ColumnRule::Labels);
        if (!s.readFile(path))
            qWarning("cannot read %s", qPrintable(path));
        s.setNormalisationMode(NormalisationMode::Adaptive);
        return addLocal(s, path);
    }
    Work *addLocal(const XafsSpectrum &s, const QString &name)
    {
        auto *w = new Work(-1, QJsonObject());
        w->setLocal(name);
        w->setReadSpectrum(s);
        w->setNumber(int(localWorks.size()) + 1);
        localWorks.addWork(w);
        w->applyEdge(false);
        return w;
    }

    QLineEdit *field(const char *name) { return panel->findChild<QLineEdit *>(QLatin1String(name)); }
    void click(const char *name)
    {
        QTest::mouseClick(panel->findChild<QPushButton *>(QLatin1String(name)), Qt::LeftButton);
    }

    // Fit, and wait for the fit's outcome when it runs on its thread.
    bool fit()
    {
        QSignalSpy finished(&viewer.fitJob, &FitJob::finished);
        viewer.fitMixture();
        return !viewer.fitJob.isRunning() || finished.wait(30000);
    }

    // The weights of the fit line ("...; weights 2: 0.730 ± 0.134, 3: ...").
    QString fitWeights()
    {
        const QString status = ViewerForm(viewer).FitStatus->text();
        const qsizetype at = status.indexOf(QLatin1String("; weights "));
        return at < 0 ? QString() : status.mid(at);
    }
};

// `s` with its energies moved up by `shiftEv`.
XafsSpectrum movedCopy(const XafsSpectrum &s, double shiftEv)
{
    XafsSpectrum out;
    for (const QPointF &p : s.points)
        out.addPoint(p.x() + shiftEv, p.y());
    out.valid = true;
    out.setNormalisationMode(s.normalisationMode());
    return out;
}

} // namespace

class TstWorkTools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { loadBuiltInXrayData(); }
    void fitAtCalibrationAfterAlignment_data();
    void fitAtCalibrationAfterAlignment();
    void settingOneWorkThenAllShown();
    void calibrationSetsTheWorksShift();
    void mergeBecomesALocalWork();
    void alignmentBeyondTheBoundIsNoted();
    void edgeWithoutTabulatedEnergy();
};

void TstWorkTools::fitAtCalibrationAfterAlignment_data()
{
    QTest::addColumn<bool>("derivative");
    QTest::newRow("first peak") << false;
    QTest::newRow("derivative") << true;
}

void TstWorkTools::fitAtCalibrationAfterAlignment()
{
    // FeO fitted with Fe2O3 and Fe3C, alone and after the alignment a
    // Compare runs first: the alignment moves the references (Fe2O3 by
    // about 4 eV onto FeO's peak), the fit takes them at their
    // calibrations and gives the same weights.
    QFETCH(bool, derivative);
    Window win;
    Work *feo = win.addLocal(demoFile("feo_rt1.xdi"));
    Work *fe2o3 = win.addLocal(demoFile("fe2o3_rt1.xmu"));
    Work *fe3c = win.addLocal(demoFile("fe3c_rt.xdi"));
    win.viewer.setNewEdge(QStringLiteral("Fe K"));
    feo->setSingleSelected(true);
    fe2o3->setMultiSelected(true);
    fe3c->setMultiSelected(true);
    QVERIFY(win.fit());
    const QString alone = win.fitWeights();
    QVERIFY2(!alone.isEmpty(), qPrintable(ViewerForm(win.viewer).FitStatus->text()));

    win.viewer.alignMethod = derivative ? AlignMethod::Derivative : AlignMethod::FirstPeak;
    win.viewer.alignPeaks();
    QVERIFY2(std::fabs(fe2o3->shiftEv()) > 0.5, qPrintable(QString::number(fe2o3->shiftEv())));
    QCOMPARE(feo->shiftEv(), 0.0);
    QVERIFY(win.fit());
    QCOMPARE(win.fitWeights(), alone);
    // The alignment is still shown after the fit.
    QVERIFY(std::fabs(fe2o3->shiftEv()) > 0.5);
    QCOMPARE(fe2o3->spectrum().norm.dx, fe2o3->shiftEv());

    // A shift the user sets (typed or dragged), unlike an alignment, is a
    // correction of the energy scale, and moves the reference for the fit.
    const double aligned = fe2o3->shiftEv();
    fe2o3->setShiftEv(0.0);
    fe2o3->setUserShiftEv(aligned);
    QCOMPARE(fe2o3->calibrationShiftEv(), aligned);
    QVERIFY(win.fit());
    QVERIFY2(win.fitWeights() != alone, qPrintable(win.fitWeights()));
}

void TstWorkTools::settingOneWorkThenAllShown()
{
    Window win;
    Work *a = win.addLocal(demoFile("cu_rt01.xmu"));
    Work *b = win.addLocal(demoFile("cu_150k.xmu"));
    win.tools.chooseWork(a);
    QVERIFY(win.panel->hasWork());
    QSignalSpy redraw(&win.localWorks, &Works::updated);

    // e0 typed for the chosen work: it is normalised there, the other not.
    win.field("e0Field")->setText(QStringLiteral("8985"));
    win.field("preFromField")->setText(QStringLiteral("-150"));
    win.field("preToField")->setText(QStringLiteral("-40"));
    win.click("applyButton");
    QCOMPARE(a->spectrum().normalisationParameters().e0Ev, 8985.0);
    QCOMPARE(a->spectrum().normalisationParameters().preFromEv, -150.0);
    QVERIFY(a->spectrum().normalised);
    QVERIFY(std::fabs(a->spectrum().e0 - a->spectrum().dx - 8985.0) < 1e-9);
    QVERIFY(b->spectrum().normalisationParameters().isEmpty());
    QVERIFY(redraw.size() >= 1);
    QVERIFY2(win.logLines.last().startsWith(
                 QLatin1String("Normalisation of [Local:1]: e0 8985 eV, pre-edge -150 to -40 eV")),
             qPrintable(win.logLines.last()));

    // Apply to All Shown: both, each normalised again at that e0, and a
    // spectrum that cannot be normalised there is named.
    XafsSpectrum flat; // no edge step anywhere
    for (int i = 0; i < 100; ++i)
        flat.addPoint(8800 + 5 * i, 1.0);
    flat.valid = true;
    Work *c = win.addLocal(flat, QStringLiteral("flat"));
    win.click("applyAllButton");
    QCOMPARE(c->spectrum().normalisationParameters().e0Ev, 8985.0);
    QVERIFY(c->normaliseFailed());
    QCOMPARE(win.logLines.last(),
             QStringLiteral("Normalisation of 3 shown works: e0 8985 eV, pre-edge -150 to -40 eV "
                            "(adaptive): 2 normalised, 1 not (Local:3)"));
    for (Work *w : {a, b}) {
        QCOMPARE(w->spectrum().normalisationParameters().e0Ev, 8985.0);
        QVERIFY(w->spectrum().normalised);
        QVERIFY(std::fabs(w->spectrum().e0 - w->spectrum().dx - 8985.0) < 1e-9);
        QVERIFY(!w->normaliseFailed());
    }

    // The panel shows the chosen work's own settings and follows the choice.
    win.tools.chooseWork(b);
    QCOMPARE(win.field("e0Field")->text(), QStringLiteral("8985"));
    win.click("autoButton");
    QVERIFY(b->spectrum().normalisationParameters().isEmpty());
    QVERIFY(std::fabs(b->spectrum().e0 - 8985.0) > 0.01);
    QCOMPARE(a->spectrum().normalisationParameters().e0Ev, 8985.0);
    // Once its list is cleared, no work is chosen.
    win.localWorks.clear();
    QVERIFY(!win.tools.chosenWork());
    QVERIFY(!win.panel->hasWork());
}

void TstWorkTools::calibrationSetsTheWorksShift()
{
    // The copper foil and a copy 2.5 eV higher: Calibrate on the copy with
    // the foil as reference sets its calibration shift to +2.5 eV.
    Window win;
    Work *foil = win.addLocal(demoFile("cu_metal_rt.xdi"));
    Work *moved = win.addLocal(movedCopy(foil->spectrum(), 2.5), QStringLiteral("moved"));
    // Aligned 1 eV away first: the calibration is found with both at their
    // calibrations, and replaces that alignment.
    moved->setShiftEv(1.0);
    win.tools.chooseWork(moved);
    int references = -1;
    win.tools.runDialog = [&references](QDialog &d) {
        auto &dialog = static_cast<CalibrateDialog &>(d);
        references = dialog.findChild<QComboBox *>(QStringLiteral("referenceChoice"))->count();
        dialog.chooseReference(0);
        return dialog.isCalibrated();
    };
    win.click("calibrateButton");
    QCOMPARE(references, 1); // the other shown work
    QVERIFY2(std::fabs(moved->calibrationShiftEv() - 2.5) < 0.1,
             qPrintable(QString::number(moved->calibrationShiftEv())));
    QCOMPARE(moved->shiftEv(), moved->calibrationShiftEv());
    QCOMPARE(moved->spectrum().norm.dx, moved->shiftEv());
    QCOMPARE(foil->shiftEv(), 0.0);
    QVERIFY2(win.logLines.last().startsWith(QLatin1String("Calibrated [Local:2] to Local:1 ")),
             qPrintable(win.logLines.last()));

    // To the tabulated edge: the foil's e0 goes to Cu K, 8979 eV.
    win.tools.chooseWork(foil);
    win.tools.runDialog = [](QDialog &d) {
        auto &dialog = static_cast<CalibrateDialog &>(d);
        dialog.chooseTabulatedEdge();
        return true;
    };
    win.click("calibrateButton");
    QVERIFY(foil->spectrum().normaliseWithShift());
    QVERIFY2(std::fabs(foil->spectrum().e0 - foil->shiftEv() - 8979.0) < 1e-6,
             qPrintable(QString::number(foil->spectrum().e0 - foil->shiftEv())));
    QCOMPARE(foil->calibrationShiftEv(), foil->shiftEv());

    // Cancelled, nothing changes.
    const double before = foil->shiftEv();
    win.tools.runDialog = [](QDialog &) { return false; };
    win.click("calibrateButton");
    QCOMPARE(foil->shiftEv(), before);
}

void TstWorkTools::mergeBecomesALocalWork()
{
    // Four Ni K replicate scans ticked, one of them damaged (its edge 2 eV
    // lower): the merge of the three others is a new local work of Ni K, and
    // the log says which scan was left out and why.
    Window win;
    const QString dir = QStringLiteral(KX_SAMPLES_DIR "/../merge/");
    QList<Work *> scans;
    for (int i = 3; i <= 5; ++i)
        scans << win.addLocal(dir + QStringLiteral("fenis_ni_rt_xafs_%1.dat").arg(i, 3, 10, QLatin1Char('0')));
    scans.insert(1, win.addLocal(movedCopy(scans.at(0)->spectrum(), -2.0), QStringLiteral("damaged")));
    Work *untouched = win.addLocal(dir + QStringLiteral("fenis_ni_rt_xafs_006.dat"));
    for (Work *w : scans)
        w->setMultiSelected(true);
    win.tools.runDialog = [](QDialog &d) { return static_cast<MergeDialog &>(d).isMerged(); };
    win.panel->findChild<QPushButton *>(QStringLiteral("mergeButton"))->click();
    QCOMPARE(win.localWorks.size(), 6);
    Work *merged = win.localWorks.at(5);
    QVERIFY(merged->isLocal());
    QVERIFY(merged->dataOk());
    QCOMPARE(merged->number(), 6);
    QCOMPARE(merged->aName(), QStringLiteral("Ni"));
    QCOMPARE(merged->hole(), QStringLiteral("K"));
    QVERIFY(merged->spectrum().normaliseWithShift());
    QCOMPARE(merged->dataFileText(), QStringLiteral("merged Local:1 fenis_ni_rt_xafs_003.dat (3 of 4 scans)"));
    // The average of the three good scans at the first one's energies.
    const XafsSpectrum &m = merged->spectrum();
    for (qsizetype k = 0; k < m.points.size(); k += 50) {
        const double e = m.points.at(k).x();
        const double mean = (scans.at(0)->spectrum().valueAt(e) + scans.at(2)->spectrum().valueAt(e) +
                             scans.at(3)->spectrum().valueAt(e)) /
            3.0;
        QVERIFY(std::fabs(m.points.at(k).y() - mean) < 1e-9 * std::fabs(mean));
    }
    QVERIFY(std::any_of(win.logLines.cbegin(), win.logLines.cend(), [](const QString &l) {
        return l.startsWith(QLatin1String("Merge: Local:4 damaged: deviates ")) &&
            l.endsWith(QLatin1String(": left out"));
    }));
    QVERIFY2(win.logLines.last().startsWith(QLatin1String("Merged 3 of 4 scans into [Local:6] (absorption)")),
             qPrintable(win.logLines.last()));
    QVERIFY(!untouched->isMultiSelected());

    // Nothing ticked: no merge, no new work.
    for (Work *w : scans)
        w->setMultiSelected(false);
    win.tools.runDialog = [](QDialog &d) { return static_cast<MergeDialog &>(d).isMerged(); };
    win.tools.mergeTicked();
    QCOMPARE(win.localWorks.size(), 6);
}

void TstWorkTools::alignmentBeyondTheBoundIsNoted()
{
    // Peaks at 9000, 9003 and 9040 eV: the second moves onto the first, the
    // third lies 40 eV from it, beyond the bound of 20 eV, keeps its shift
    // and the log says so.
    Window win;
    const auto withPeak = [](double peak) {
        SyntheticEdge p;
        p.edge = peak - 15;
        p.first = peak - 215;
        p.last = peak + 585;
        p.peakAt = peak;
        p.peakHeight = 0.6;
        return makeEdgeSpectrum(p);
    };
    win.addLocal(withPeak(9000), QStringLiteral("a"));
    Work *b = win.addLocal(withPeak(9003), QStringLiteral("b"));
    Work *c = win.addLocal(withPeak(9040), QStringLiteral("c"));
    win.viewer.alignPeaks();
    QVERIFY(std::fabs(b->shiftEv() - 3.0) < 0.6);
    QCOMPARE(c->shiftEv(), 0.0);
    QCOMPARE(win.logLines.size(), 1);
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^Align \\[Local:3\\]: peak 4\\d(\\.\\d)? eV from the reference's: not aligned$"))
                 .match(win.logLines.first())
                 .hasMatch(),
             qPrintable(win.logLines.first()));
}

void TstWorkTools::edgeWithoutTabulatedEnergy()
{
    // An edge the table has no energy for: the field is empty and says
    // "no tabulated edge"; Compare and Fit say there is no edge energy
    // rather than working at some other edge's.
    Window win;
    Work *a = win.addLocal(demoFile("cu_rt01.xmu"));
    win.addLocal(demoFile("cu_150k.xmu"))->setMultiSelected(true);
    a->setSingleSelected(true);
    win.viewer.setNewEdge(QStringLiteral("Cu M5"));
    QVERIFY(ViewerForm(win.viewer).EdgeEeV->text().isEmpty());
    QCOMPARE(ViewerForm(win.viewer).EdgeEeV->placeholderText(), QStringLiteral("no tabulated edge"));
    win.viewer.compare(true, 3, false, 0.0);
    QCOMPARE(win.logLines.last(),
             QStringLiteral("Compare: no edge energy (Cu M5 has no tabulated edge): type one in Edge Energy [eV]."));
    QCOMPARE(a->rankState(), RankState::Fresh);
    QVERIFY(win.fit());
    QVERIFY(ViewerForm(win.viewer).FitStatus->text().startsWith(QLatin1String("Fit: no edge energy")));
    // The chart shows the scans whole instead of a window at 0 eV.
    QVERIFY(!win.viewer.chartSettings(QSize(800, 600), false).xanesWindow);

    // A typed energy is taken; a known edge fills the field again.
    ViewerForm(win.viewer).EdgeEeV->setText(QStringLiteral("8979"));
    emit ViewerForm(win.viewer).EdgeEeV->editingFinished();
    win.viewer.compare(true, 3, false, 0.0);
    QVERIFY(a->ranked());
    QCOMPARE(win.viewer.ranking.size(), 1);
    win.viewer.setNewEdge(QStringLiteral("Cu K"));
    QCOMPARE(ViewerForm(win.viewer).EdgeEeV->text(), QStringLiteral("8979"));
    QVERIFY(ViewerForm(win.viewer).EdgeEeV->placeholderText().isEmpty());
}

QTEST_MAIN(TstWorkTools)
#include "tst_worktools.moc"
