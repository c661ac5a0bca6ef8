// The normalisation settings panel and the calibrate and merge dialogs, on
// the screen's widgets (offscreen): texts typed in become the settings the
// panel emits, text that is no number or a region that makes no sense is
// refused with its reason, and the dialogs show what calibrating and
// merging would do without touching the spectra they were given.
#include "spectrum/gui/calibratedialog.h"
#include "spectrum/gui/mergedialog.h"
#include "spectrum/gui/normpanel.h"
#include "tests/spectrum/synthetic.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <cmath>

// Lets QVariant carry the settings, which the test's data columns and the recorded signal
// arguments need. The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(NormalisationParameters)

namespace {

// Object names of the panel's fields. field() indexes this with the NormField value, so the order
// here must be that of the enum.
const char *const kFieldNames[kNormFieldCount] = {"e0Field",    "stepField",     "preFromField",
                                                  "preToField", "postFromField", "postToField"};

// Finds a field by its object name. The result is null if the panel has no child of that name, and
// the callers use it unchecked, so a renamed widget must be renamed in kFieldNames too.
QLineEdit *field(NormPanel &panel, NormField f)
{
    return panel.findChild<QLineEdit *>(QLatin1String(kFieldNames[int(f)]));
}

// Types `texts` (one per field, in NormField order) as a user would.
void typeFields(NormPanel &panel, const QStringList &texts)
{
    for (int i = 0; i < kNormFieldCount; ++i) {
        QLineEdit *edit = field(panel, NormField(i));
        edit->clear();
        // value() gives an empty string past the end of the list, so a short list leaves the
        // remaining fields empty: two texts fill e0 and the step only.
        QTest::keyClicks(edit, texts.value(i));
    }
}

// A failed QVERIFY returns from this helper only, and the calling test goes on to its next line.
// The click is a real mouse event, so a disabled button does not react to it.
void clickButton(QWidget &parent, const char *name)
{
    auto *button = parent.findChild<QPushButton *>(QLatin1String(name));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}

// Values compare equal, and so do two unset ones.
bool sameValue(double a, double b)
{
    // A NaN never equals itself, so two unset values need the explicit check before ==.
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

// Compares field by field because unset values are NaN. As in clickButton, a failure ends this
// helper and marks the test failed without stopping it.
void compareParameters(const NormalisationParameters &got, const NormalisationParameters &want)
{
    QVERIFY2(sameValue(got.e0Ev, want.e0Ev), qPrintable(QString::number(got.e0Ev)));
    QVERIFY2(sameValue(got.edgeStep, want.edgeStep), qPrintable(QString::number(got.edgeStep)));
    QVERIFY2(sameValue(got.preFromEv, want.preFromEv), qPrintable(QString::number(got.preFromEv)));
    QVERIFY2(sameValue(got.preToEv, want.preToEv), qPrintable(QString::number(got.preToEv)));
    QVERIFY2(sameValue(got.postFromEv, want.postFromEv), qPrintable(QString::number(got.postFromEv)));
    QVERIFY2(sameValue(got.postToEv, want.postToEv), qPrintable(QString::number(got.postToEv)));
}

// The arguments stand in the same order as the texts given to typeFields, so a data row reads the
// same on both sides.
NormalisationParameters parameters(double e0, double step, double preFrom, double preTo, double postFrom, double postTo)
{
    NormalisationParameters p;
    p.e0Ev = e0;
    p.edgeStep = step;
    p.preFromEv = preFrom;
    p.preToEv = preTo;
    p.postFromEv = postFrom;
    p.postToEv = postTo;
    return p;
}

// Reads a scan and sets the method and a window around the edge, without normalising. A failed
// read only warns, so a test that depends on the file should check valid, as calibrateToReference
// does.
XafsSpectrum readSpectrum(const QString &path, double edgeEv)
{
    XafsSpectrum s;
    if (!s.readFile(path))
        qWarning("cannot read %s", qPrintable(path));
    s.setNormalisationMode(NormalisationMode::Adaptive);
    s.setEdgeWindow(edgeEv, 100, 100);
    return s;
}

// `s` with its energies moved up by `shiftEv`, as another beamline's
// monochromator would record it.
XafsSpectrum movedCopy(const XafsSpectrum &s, double shiftEv, double edgeEv)
{
    // Built from the stored points alone: shifts or settings that s carries do not come along. The
    // edge window moves with the points, so an 8333 eV edge moved by -2 eV is looked for around
    // 8331 eV.
    XafsSpectrum out;
    for (const QPointF &p : s.points)
        out.addPoint(p.x() + shiftEv, p.y());
    // No file was read into this spectrum, so it has to be marked as valid by hand.
    out.valid = true;
    out.setNormalisationMode(NormalisationMode::Adaptive);
    out.setEdgeWindow(edgeEv + shiftEv, 100, 100);
    return out;
}

const QString kCuFoil = QStringLiteral(KX_SAMPLES_DIR "/cu_foil_k.xmu");
const QString kMergeDir = QStringLiteral(KX_SAMPLES_DIR "/../merge/");

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the slot it is named after.
class TstSpectrumTools : public QObject
{
    Q_OBJECT

private slots:
    void typedFieldsBecomeParameters_data();
    void typedFieldsBecomeParameters();
    void badTextRefused_data();
    void badTextRefused();
    void shownParametersComeBack();
    void applyToAllShownAndMethod();
    void outcomeShowsWhatTheMethodFound();

    void calibrateToReference_data();
    void calibrateToReference();
    void calibrateToTabulatedEdge();
    void calibrationRefused();

    void mergeLeavesOutTheDamagedScan_data();
    void mergeLeavesOutTheDamagedScan();
    void mergeOfTooFewScans();
};

// Texts the panel must accept, with the settings they stand for. An unset value is kNoValue, and
// the expected settings use it wherever the field is left on auto.
void TstSpectrumTools::typedFieldsBecomeParameters_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<NormalisationParameters>("expected");
    const double n = kNoValue;
    QTest::newRow("all empty: auto") << QStringList{} << parameters(n, n, n, n, n, n);
    // The word auto counts as an empty field in any case and with blanks around it.
    QTest::newRow("the word auto") << QStringList{"auto", " AUTO ", "auto", "Auto", "", ""}
                                   << parameters(n, n, n, n, n, n);
    QTest::newRow("every value") << QStringList{"7112.5", "0.82", "-150", "-30", "50", "800"}
                                 << parameters(7112.5, 0.82, -150, -30, 50, 800);
    // Blanks around a number are ignored and both cases of the exponent are read: 7.1125e3 is
    // 7112.5 and 1E2 is 100.
    QTest::newRow("exponent and blanks") << QStringList{" 7.1125e3 ", "", "", "", "1E2", "6.5e2"}
                                         << parameters(7112.5, n, n, n, 100, 650);
    // Only four texts are given, so both post-edge fields stay empty and their region stays unset.
    QTest::newRow("pre-edge only") << QStringList{"", "", "-200", "-20.5"} << parameters(n, n, -200, -20.5, n, n);
}

void TstSpectrumTools::typedFieldsBecomeParameters()
{
    QFETCH(QStringList, texts);
    QFETCH(NormalisationParameters, expected);
    NormPanel panel;
    // A work has to be shown first, since the panel sends no settings while it has none. The spy
    // is attached afterwards and so counts only what the typing and the clicks cause.
    panel.showParameters(QStringLiteral("Local:1"), NormalisationParameters(), NormalisationMode::Adaptive);
    QSignalSpy chosen(&panel, &NormPanel::parametersChosen);
    typeFields(panel, texts);
    // The problem text follows the typing, so it can be asked for before anything is applied.
    QVERIFY2(panel.problem().isEmpty(), qPrintable(panel.problem()));
    clickButton(panel, "applyButton");
    QCOMPARE(chosen.size(), 1);
    compareParameters(chosen.at(0).at(0).value<NormalisationParameters>(), expected);
    QCOMPARE(chosen.at(0).at(1).value<NormalisationMode>(), NormalisationMode::Adaptive);
    // Return in a field applies too.
    QTest::keyClick(field(panel, NormField::PostTo), Qt::Key_Return);
    QCOMPARE(chosen.size(), 2);
}

// Each row gives the texts, the fields that must be marked and a part of the reason. A fault in
// one value marks one field, while a fault in a region marks both of its ends.
void TstSpectrumTools::badTextRefused_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<int>>("refused"); // NormField values
    QTest::addColumn<QString>("reason");
    const int e0 = int(NormField::E0), step = int(NormField::Step);
    const int preFrom = int(NormField::PreFrom), preTo = int(NormField::PreTo);
    const int postFrom = int(NormField::PostFrom), postTo = int(NormField::PostTo);
    QTest::newRow("e0 a word") << QStringList{"Fe K"} << QList<int>{e0} << "e0: 'Fe K' is not a number";
    QTest::newRow("e0 with a unit") << QStringList{"7112 eV"} << QList<int>{e0} << "is not a number";
    QTest::newRow("e0 zero") << QStringList{"0"} << QList<int>{e0} << "e0 must be above 0";
    QTest::newRow("step negative") << QStringList{"", "-0.5"} << QList<int>{step} << "Edge step must be above 0";
    // Grouped digits are refused, not read as -1500 or cut off at the comma.
    QTest::newRow("grouped digits") << QStringList{"", "", "-1,500"} << QList<int>{preFrom}
                                    << "Pre-edge start: '-1,500' is not a number";
    QTest::newRow("two numbers") << QStringList{"", "", "", "", "50 800"} << QList<int>{postFrom} << "is not a number";
    // QString's own number conversion accepts nan and inf. A NaN would be taken for an unset
    // value, so the panel has to turn these texts down itself.
    QTest::newRow("not a number literal") << QStringList{"nan"} << QList<int>{e0} << "is not a number";
    QTest::newRow("infinity") << QStringList{"", "", "", "", "", "inf"} << QList<int>{postTo} << "is not a number";
    // Only the start is typed, yet the empty end is marked as well, because filling in either
    // field or clearing the other would mend the region.
    QTest::newRow("pre-edge one end") << QStringList{"", "", "-150"} << QList<int>{preFrom, preTo}
                                      << "Pre-edge: give both ends of the region, or neither";
    QTest::newRow("post-edge reversed") << QStringList{"", "", "", "", "800", "50"} << QList<int>{postFrom, postTo}
                                        << "Post-edge: the region must start below where it ends (800 to 50 eV)";
    // Equal ends are refused like reversed ones: the start must be strictly below the end, and -30
    // to -30 holds no width.
    QTest::newRow("pre-edge empty region")
        << QStringList{"", "", "-30", "-30"} << QList<int>{preFrom, preTo} << "must start below where it ends";
}

void TstSpectrumTools::badTextRefused()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, refused);
    QFETCH(QString, reason);
    NormPanel panel;
    panel.showParameters(QStringLiteral("Local:1"), NormalisationParameters(), NormalisationMode::Adaptive);
    QSignalSpy chosen(&panel, &NormPanel::parametersChosen);
    QSignalSpy chosenForAll(&panel, &NormPanel::parametersChosenForAllShown);
    typeFields(panel, texts);
    // Some rows give only a fragment of the message, so it is searched for and not compared whole.
    QVERIFY2(panel.problem().contains(reason), qPrintable(panel.problem()));
    // The colour of a fresh line edit is the measure of an unmarked field, so the check holds
    // under whatever palette the test runs with.
    const QColor normalText = QLineEdit().palette().color(QPalette::Text);
    for (int i = 0; i < kNormFieldCount; ++i) {
        const bool bad = refused.contains(i);
        QCOMPARE(panel.isAccepted(NormField(i)), !bad);
        const QColor text = field(panel, NormField(i))->palette().color(QPalette::Text);
        QCOMPARE(text != normalText, bad);
    }
    NormalisationParameters p;
    // Reading the settings directly is refused as well, so code that skips the buttons gets no
    // half-valid set.
    QVERIFY(!panel.readParameters(p));
    // Return and Apply to all are two separate ways out of the panel, and neither may emit while a
    // field is refused.
    QTest::keyClick(field(panel, NormField(refused.first())), Qt::Key_Return);
    clickButton(panel, "applyAllButton");
    QCOMPARE(chosen.size(), 0);
    QCOMPARE(chosenForAll.size(), 0);

    // Emptied, the refused fields are auto again and the settings go out.
    for (int i : refused)
        field(panel, NormField(i))->clear();
    QVERIFY2(panel.problem().isEmpty(), qPrintable(panel.problem()));
    for (int i = 0; i < kNormFieldCount; ++i)
        QVERIFY(panel.isAccepted(NormField(i)));
    // The marking must go away with the fault, not just stop blocking: the text colour is back to
    // that of an untouched field.
    QCOMPARE(field(panel, NormField(refused.first()))->palette().color(QPalette::Text), normalText);
    clickButton(panel, "applyButton");
    QCOMPARE(chosen.size(), 1);
}

void TstSpectrumTools::shownParametersComeBack()
{
    // A work's settings shown, then applied unchanged: the same settings
    // and method come out; All Auto empties every field.
    NormPanel panel;
    // The step is left unset among five given values, so the round trip covers both a number and
    // an empty field.
    const NormalisationParameters set = parameters(8979.25, kNoValue, -180, -40, 60.5, 700);
    panel.showParameters(QStringLiteral("Local:2 cu_foil_k.xmu"), set, NormalisationMode::Standard);
    QVERIFY(panel.hasWork());
    QCOMPARE(field(panel, NormField::E0)->text(), QStringLiteral("8979.25"));
    QVERIFY(field(panel, NormField::Step)->text().isEmpty());
    QSignalSpy chosen(&panel, &NormPanel::parametersChosen);
    clickButton(panel, "applyButton");
    QCOMPARE(chosen.size(), 1);
    compareParameters(chosen.at(0).at(0).value<NormalisationParameters>(), set);
    QCOMPARE(chosen.at(0).at(1).value<NormalisationMode>(), NormalisationMode::Standard);

    // All Auto empties the fields and also applies them at once, which is why a second signal
    // arrives without a click on Apply.
    clickButton(panel, "autoButton");
    QCOMPARE(chosen.size(), 2);
    QVERIFY(chosen.at(1).at(0).value<NormalisationParameters>().isEmpty());
    for (int i = 0; i < kNormFieldCount; ++i)
        QVERIFY(field(panel, NormField(i))->text().isEmpty());

    // With no work chosen the settings go nowhere and Calibrate is off;
    // merging needs no chosen work.
    panel.showNoWork();
    QVERIFY(!panel.hasWork());
    QVERIFY(field(panel, NormField::E0)->text().isEmpty());
    // Return reaches the field even though Apply is disabled, so the panel itself must hold back
    // the signal: the count stays at 2.
    QTest::keyClick(field(panel, NormField::E0), Qt::Key_Return);
    QCOMPARE(chosen.size(), 2);
    QVERIFY(!panel.findChild<QPushButton *>(QStringLiteral("applyButton"))->isEnabled());
    QVERIFY(!panel.findChild<QPushButton *>(QStringLiteral("calibrateButton"))->isEnabled());
    QSignalSpy merge(&panel, &NormPanel::mergeRequested);
    clickButton(panel, "mergeButton");
    QCOMPARE(merge.size(), 1);
}

void TstSpectrumTools::applyToAllShownAndMethod()
{
    NormPanel panel;
    panel.showParameters(QStringLiteral("Local:1"), NormalisationParameters(), NormalisationMode::Adaptive);
    QSignalSpy chosen(&panel, &NormPanel::parametersChosen);
    QSignalSpy chosenForAll(&panel, &NormPanel::parametersChosenForAllShown);
    // Only the step is typed; e0 gets an empty text and the four region fields get none.
    typeFields(panel, {"", "1.5"});
    clickButton(panel, "applyAllButton");
    QCOMPARE(chosenForAll.size(), 1);
    QCOMPARE(chosen.size(), 0);
    QCOMPARE(chosenForAll.at(0).at(0).value<NormalisationParameters>().edgeStep, 1.5);

    // Choosing a method applies it, with the fields as they stand; showing a
    // work's settings does not.
    auto *method = panel.findChild<QComboBox *>(QStringLiteral("methodChoice"));
    QVERIFY(method);
    // The panel starts on the adaptive method, so this is a real change of the combo box. It emits
    // for the chosen work only, and it carries the typed step along.
    method->setCurrentIndex(normalisationModeIndex(NormalisationMode::ShortScanFallback));
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.at(0).at(1).value<NormalisationMode>(), NormalisationMode::ShortScanFallback);
    QCOMPARE(chosen.at(0).at(0).value<NormalisationParameters>().edgeStep, 1.5);
    // Showing another work moves the combo box to that work's method. If that counted as a choice,
    // merely selecting a work would overwrite its settings, so the count must stay at 1.
    panel.showParameters(QStringLiteral("Local:2"), NormalisationParameters(), NormalisationMode::Standard);
    QCOMPARE(panel.mode(), NormalisationMode::Standard);
    QCOMPARE(chosen.size(), 1);
}

void TstSpectrumTools::outcomeShowsWhatTheMethodFound()
{
    // A synthetic edge at 9000 eV: the placeholder of e0 is the edge the
    // method found, and a fixed step is the step of the curve.
    SyntheticEdge edge;
    XafsSpectrum s = makeEdgeSpectrum(edge);
    s.setNormalisationMode(NormalisationMode::Adaptive);
    s.setEdgeWindow(9000, 100, 100);
    QVERIFY(s.normalise());
    NormPanel panel;
    panel.showParameters(QStringLiteral("Local:1"), s.normalisationParameters(), s.normalisationMode());
    panel.showOutcome(s);
    const QString placeholder = field(panel, NormField::E0)->placeholderText();
    QVERIFY2(placeholder.startsWith(QLatin1String("auto: ")), qPrintable(placeholder));
    // The prefix "auto: " is six characters long, so the number begins at index 6. Text that does
    // not convert gives 0, which the next check turns down.
    const double found = placeholder.mid(6).toDouble();
    QVERIFY2(std::fabs(found - 9000.0) < 1.0, qPrintable(placeholder));
    QVERIFY2(panel.outcomeText().startsWith(QLatin1String("adaptive method: e0 ")), qPrintable(panel.outcomeText()));

    // Three points are too few to normalise. The panel is still given the failed spectrum and must
    // say why, in place of showing the last outcome.
    XafsSpectrum few;
    few.addPoint(8900, 0.1);
    few.addPoint(9000, 0.5);
    few.addPoint(9100, 1.0);
    few.valid = true;
    QVERIFY(!few.normalise());
    panel.showOutcome(few);
    QVERIFY2(panel.outcomeText().startsWith(QLatin1String("Not normalised: ")), qPrintable(panel.outcomeText()));
}

// Alignment shifts of the two spectra. With 1 and -3 eV they are displayed 4 eV further apart or
// closer than stored, and the calibration found must not change by that.
void TstSpectrumTools::calibrateToReference_data()
{
    QTest::addColumn<double>("alignmentEv");          // of the spectrum calibrated
    QTest::addColumn<double>("referenceAlignmentEv"); // of the reference
    QTest::newRow("neither aligned") << 0.0 << 0.0;
    QTest::newRow("both aligned") << 1.0 << -3.0;
}

void TstSpectrumTools::calibrateToReference()
{
    // The copper foil against a copy of itself 2.5 eV higher: the copy is
    // calibrated by +2.5 eV (a point stored at x is shown at x - shift),
    // which the dialog shows, whatever alignment either has: each is taken
    // at its calibration. The spectra given keep their shifts.
    QFETCH(double, alignmentEv);
    QFETCH(double, referenceAlignmentEv);
    XafsSpectrum foil = readSpectrum(kCuFoil, 8979);
    QVERIFY(foil.valid);
    XafsSpectrum moved = movedCopy(foil, 2.5, 8979);
    moved.setAlignmentShift(alignmentEv);
    foil.setAlignmentShift(referenceAlignmentEv);
    QList<CalibrationReference> references;
    // The dialog gets a function that returns the spectrum, not a copy, so foil has to live as
    // long as the dialog may ask for it.
    references.append({QStringLiteral("Local:1 cu_foil_k.xmu"), [&foil]() { return &foil; }});
    CalibrateDialog dialog(QStringLiteral("Local:2"), moved, references, QStringLiteral("Cu K"), 8979.0);
    // Choosing a reference calibrates straight away. A point of the copy stored at 8981.5 eV is
    // then shown at 8981.5 - 2.5 = 8979 eV, where the foil has it.
    dialog.chooseReference(0);
    QVERIFY2(dialog.isCalibrated(), qPrintable(dialog.resultText()));
    QVERIFY2(std::fabs(dialog.calibration().shiftEv - 2.5) < 0.1, qPrintable(dialog.resultText()));
    // The plus sign is part of the expected text and the number has two decimals, so a move of 2.5
    // eV must read "+2.50 eV".
    QVERIFY2(dialog.resultText().startsWith(
                 QStringLiteral("Shift found: +%1 eV").arg(dialog.calibration().movedEv, 0, 'f', 2)),
             qPrintable(dialog.resultText()));
    QCOMPARE(dialog.targetText(), QStringLiteral("Local:1 cu_foil_k.xmu"));
    auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    QVERIFY(ok->isEnabled());
    // The dialog only proposes: neither the alignment nor the calibration of the spectra handed in
    // may have changed.
    QCOMPARE(moved.dx, alignmentEv);
    QCOMPARE(moved.calibrationShiftEv, 0.0);
    QCOMPARE(foil.dx, referenceAlignmentEv);
}

void TstSpectrumTools::calibrateToTabulatedEdge()
{
    // A synthetic edge at 9003 eV calibrated to a table's 9000 eV moves by
    // the distance of its e0 from 9000 eV, about 3 eV.
    SyntheticEdge edge;
    edge.edge = 9003.0;
    XafsSpectrum s = makeEdgeSpectrum(edge);
    s.setNormalisationMode(NormalisationMode::Adaptive);
    s.setEdgeWindow(9000, 100, 100);
    // With no references given, the dialog calibrates to the tabulated edge as soon as it is
    // built, with no choice made.
    CalibrateDialog dialog(QStringLiteral("Local:1"), s, {}, QStringLiteral("Xx K"), 9000.0);
    QVERIFY2(dialog.isCalibrated(), qPrintable(dialog.resultText()));
    QVERIFY2(std::fabs(dialog.calibration().movedEv - 3.0) < 0.5, qPrintable(dialog.resultText()));
    QCOMPARE(dialog.calibration().targetEv, 9000.0);
    QCOMPARE(dialog.targetText(), QStringLiteral("Xx K 9000.00 eV"));
    // No reference to choose: that choice is off.
    QVERIFY(!dialog.findChild<QRadioButton *>(QStringLiteral("toReferenceChoice"))->isEnabled());
}

void TstSpectrumTools::calibrationRefused()
{
    SyntheticEdge edge;
    XafsSpectrum s = makeEdgeSpectrum(edge);
    s.setNormalisationMode(NormalisationMode::Adaptive);
    s.setEdgeWindow(9000, 100, 100);
    SyntheticEdge farEdge;
    // Edge and range are moved together to 9045 eV, so the two curves differ in where they lie and
    // not in how much lies on either side of the edge.
    farEdge.edge = 9045.0;
    farEdge.first = 8845.0;
    farEdge.last = 9645.0;
    XafsSpectrum far = makeEdgeSpectrum(farEdge);
    far.setEdgeWindow(9045, 100, 100);
    bool gone = false;
    QList<CalibrationReference> references;
    references.append({QStringLiteral("far"), [&far]() { return &far; }});
    // gone is captured by reference, so the function can start to return null after the dialog has
    // been built, as when a work is closed meanwhile.
    references.append({QStringLiteral("gone"), [&gone, &far]() { return gone ? nullptr : &far; }});

    // No tabulated edge: its choice is off and says so.
    CalibrateDialog dialog(QStringLiteral("Local:1"), s, references, QStringLiteral("Pu L3"), 0.0);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("edgeLabel"))->text(), QStringLiteral("no tabulated edge"));
    QVERIFY(!dialog.findChild<QRadioButton *>(QStringLiteral("toEdgeChoice"))->isEnabled());
    auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);

    // 45 eV apart, beyond the bound of 20 eV; within a bound of 50 eV.
    dialog.chooseReference(0);
    QCOMPARE(dialog.calibration().status, Calibration::Status::BeyondBound);
    QVERIFY2(dialog.resultText().contains(QLatin1String("(the bound is 20 eV)")), qPrintable(dialog.resultText()));
    QVERIFY(!ok->isEnabled());
    // A new bound is applied to the reference already chosen, without choosing it again: 45 eV is
    // beyond 20 but within 50.
    dialog.setBoundEv(50);
    QVERIFY2(dialog.isCalibrated(), qPrintable(dialog.resultText()));
    QVERIFY(ok->isEnabled());

    // A reference whose work is gone calibrates nothing.
    gone = true;
    // The bound is still 50 eV and this reference was the same spectrum as the first, so only the
    // missing work can make it fail. OK must go from on to off again.
    dialog.chooseReference(1);
    QVERIFY(!dialog.isCalibrated());
    QVERIFY(!ok->isEnabled());
}

// The same scans are merged twice, with the deviating one left out and with it kept, since it has
// to be named in both cases.
void TstSpectrumTools::mergeLeavesOutTheDamagedScan_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("left out") << false;
    QTest::newRow("kept and named") << true;
}

void TstSpectrumTools::mergeLeavesOutTheDamagedScan()
{
    // The six replicate Ni K scans and, fourth, a damaged one (scan 005
    // with its edge 2 eV lower, as a photo-reduced scan has it). Left out,
    // the merge of the six is Larch's merge_groups of them within 1e-3 of
    // the edge step, RMS (tests/data/merge/README.md).
    QFETCH(bool, keep);
    QList<MergeScanInput> scans;
    for (int i = 3; i <= 8; ++i) {
        // The number is padded to three digits, so 3 to 8 give the names ending in _003 to _008.
        const QString name = QStringLiteral("fenis_ni_rt_xafs_%1.dat").arg(i, 3, 10, QLatin1Char('0'));
        scans.append({name, readSpectrum(kMergeDir + name, 8333)});
        QVERIFY(scans.last().spectrum.valid);
    }
    // Index 2 holds scan 005, and inserting at 3 places the damaged copy right behind it. Being in
    // the middle, it also shows that notes and rows keep to the order given.
    scans.insert(3, {QStringLiteral("damaged"), movedCopy(scans.at(2).spectrum, -2.0, 8333)});
    MergeDialog dialog(scans);
    MergeSettings settings;
    settings.keepDeviating = keep;
    // The new settings merge again at once, so the results below already belong to them.
    dialog.setSettings(settings);
    QVERIFY2(dialog.isMerged(), qPrintable(dialog.summaryText()));
    QCOMPARE(dialog.result().used, keep ? 7 : 6);
    QVERIFY2(dialog.summaryText().startsWith(QStringLiteral("%1 of 7 scans merged").arg(keep ? 7 : 6)),
             qPrintable(dialog.summaryText()));
    for (int i = 0; i < scans.size(); ++i) {
        if (i == 3)
            continue;
        QVERIFY2(dialog.scanNote(i).isEmpty(), qPrintable(dialog.scanNote(i)));
    }
    // The deviation is reported whether or not the scan is used; only the ending of the note tells
    // what was done with it.
    const QString note = dialog.scanNote(3);
    QVERIFY2(note.startsWith(QLatin1String("deviates ")), qPrintable(note));
    QVERIFY2(note.endsWith(keep ? QLatin1String(": kept") : QLatin1String(": left out")), qPrintable(note));
    auto *table = dialog.findChild<QTableWidget *>(QStringLiteral("scanTable"));
    QCOMPARE(table->rowCount(), 7);
    // Column 3 of the table holds the note and column 1 whether the scan went into the merge.
    QCOMPARE(table->item(3, 3)->text(), note);
    QCOMPARE(table->item(3, 1)->text(), keep ? QStringLiteral("yes") : QStringLiteral("no"));
    // The merged spectrum is named after the first scan of the list, with the number of scans used
    // out of those given.
    QCOMPARE(dialog.mergedLabel(), QStringLiteral("merged fenis_ni_rt_xafs_003.dat (%1 of 7 scans)").arg(keep ? 7 : 6));
    // The scans given are not normalised by the merge.
    QVERIFY(!scans.at(0).spectrum.normalised);
    // The reference file is a merge of the six good scans, so it can only be compared with the
    // result that leaves the damaged one out.
    if (keep)
        return;

    QFile file(kMergeDir + QStringLiteral("larch_merge.dat"));
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    double step = 0.0;
    double squares = 0.0;
    int n = 0;
    const Spectrum &merged = dialog.result().merged;
    while (!file.atEnd()) {
        // simplified() reduces runs of blanks to one, so splitting gives clean columns. Header
        // lines have "#" as their first item, and the one for edge_step carries its value as the
        // third.
        const QList<QByteArray> items = file.readLine().simplified().split(' ');
        if (items.value(0) == "#") {
            if (items.value(1) == "edge_step")
                step = items.value(2).toDouble();
            continue;
        }
        const double e = items.value(0).toDouble();
        // Blank lines have fewer than two items. Energies outside the merged range are skipped, as
        // the merge has no value there to compare.
        if (items.size() < 2 || e < merged.minX || e > merged.maxX)
            continue;
        const double d = merged.valueAt(e) - items.value(1).toDouble();
        squares += d * d;
        ++n;
    }
    // Guards the division and an empty comparison: a file with no step or hardly any matching
    // energies must fail here, not pass with nothing compared.
    QVERIFY(step > 0 && n > 300);
    // Dividing by the edge step makes the limit relative: with a step of 0.5, the RMS difference
    // has to stay under 0.0005.
    QVERIFY2(std::sqrt(squares / n) / step < 1e-3, qPrintable(QString::number(std::sqrt(squares / n) / step)));
}

void TstSpectrumTools::mergeOfTooFewScans()
{
    XafsSpectrum foil = readSpectrum(kCuFoil, 8979);
    // A single scan still builds the dialog, which gives its reason in the summary and keeps OK
    // off.
    MergeDialog one({{QStringLiteral("Local:1"), foil}});
    QVERIFY(!one.isMerged());
    QVERIFY2(one.summaryText().startsWith(QLatin1String("No merge: fewer than 2 scans")),
             qPrintable(one.summaryText()));
    QVERIFY(!one.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());

    // Two scans: averaged, with nothing to compare them with.
    MergeDialog two({{QStringLiteral("Local:1"), foil}, {QStringLiteral("Local:2"), movedCopy(foil, 0.0, 8979)}});
    QVERIFY(two.isMerged());
    QCOMPARE(two.result().used, 2);
    QVERIFY2(two.summaryText().contains(QLatin1String("no median")), qPrintable(two.summaryText()));
    QVERIFY(two.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->isEnabled());
}

QTEST_MAIN(TstSpectrumTools)
#include "tst_spectrumtools.moc"
