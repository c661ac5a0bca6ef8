// The principal component dialog: three species found in mixtures of
// three analytic curves, a target that belongs scored below one that does
// not, the component count of the targets changed by hand, and input it
// cannot analyse named in its summary.
#include "spectrum/gui/pcadialog.h"
#include "tests/spectrum/curves.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include <random>

namespace {

// The curve f every 0.5 eV from `first` to `last`, with noise.
XafsSpectrum sampled(const Curve &f, double noise, std::mt19937_64 &rng, double first = 8950, double last = 9100)
{
    return spectrumOfCurve(f, first, last, 0.5, noise, unsigned(rng()));
}

// Mixtures of the first three curves with random fractions, a little noise.
QList<PcaInput> mixtures(int count)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> unit(0.05, 1.0);
    const QList<Curve> all = curves();
    QList<PcaInput> out;
    for (int i = 0; i < count; ++i) {
        const double a = unit(rng), b = unit(rng), c = unit(rng);
        const Curve mix = [&all, a, b, c](double e) {
            return (a * all.at(0)(e) + b * all.at(1)(e) + c * all.at(2)(e)) / (a + b + c);
        };
        out.append({QStringLiteral("mix%1").arg(i + 1), sampled(mix, 0.001, rng)});
    }
    return out;
}

QList<PcaInput> candidates()
{
    std::mt19937_64 rng(5);
    const QList<Curve> all = curves();
    return {{QStringLiteral("belongs"), sampled(all.at(1), 0.001, rng)},
            {QStringLiteral("foreign"), sampled(all.at(3), 0.001, rng)},
            {QStringLiteral("short"), sampled(all.at(0), 0.0, rng, 9000, 9100)}};
}

QString cell(QTableView *view, int row, int column, int role = Qt::DisplayRole)
{
    return view->model()->index(row, column).data(role).toString();
}

} // namespace

class TstPcaDialog : public QObject
{
    Q_OBJECT

private slots:
    void threeSpeciesAndTheirTargets();
    void componentsChosenByHand();
    void nothingToAnalyse_data();
    void nothingToAnalyse();
};

void TstPcaDialog::threeSpeciesAndTheirTargets()
{
    PcaDialog dialog;
    dialog.setSpectra(mixtures(8));
    dialog.setCandidates(candidates());
    dialog.setRange(8980, 9060);
    QSignalSpy messages(&dialog, &PcaDialog::message);
    dialog.analyse();

    const PcaResult &r = dialog.result();
    QCOMPARE(r.status, PcaResult::Done);
    QCOMPARE(r.used.size(), 8);
    QCOMPARE(r.energies.first(), 8980.0);
    QVERIFY(std::fabs(r.energies.last() - 9060.0) < 0.3);
    QCOMPARE(r.suggested, 3);

    auto *components = dialog.findChild<QTableView *>("PcaEigenvalues");
    QCOMPARE(components->model()->rowCount(), 8);
    // The suggested count is the bold row.
    for (int row = 0; row < 8; ++row)
        QCOMPARE(components->model()->index(row, 0).data(Qt::FontRole).value<QFont>().bold(), row == 2);
    QCOMPARE(cell(components, 2, PcaComponentModel::ComponentColumn), QStringLiteral("3"));
    // The first three hold all but the noise of the variance.
    QVERIFY(cell(components, 2, PcaComponentModel::CumulativeColumn).toDouble() > 99.99);
    QVERIFY(dialog.summary().contains(QStringLiteral("8 spectra")));
    QVERIFY(dialog.summary().contains(QStringLiteral("3 components by the indicator function")));
    QCOMPARE(messages.size(), 1);

    QCOMPARE(dialog.findChild<QSpinBox *>("PcaComponents")->value(), 3);
    const QList<PcaTarget> &t = dialog.targets();
    QCOMPARE(t.size(), 3);
    QVERIFY(t.at(0).ok && t.at(1).ok);
    QVERIFY(t.at(0).spoil < t.at(1).spoil);
    QVERIFY(t.at(0).chiSquare < t.at(1).chiSquare);
    auto *targets = dialog.findChild<QTableView *>("PcaTargets");
    QCOMPARE(cell(targets, 0, PcaTargetModel::NameColumn), QStringLiteral("belongs"));
    QCOMPARE(cell(targets, 0, PcaTargetModel::VerdictColumn), QStringLiteral("can be a component"));
    QCOMPARE(cell(targets, 1, PcaTargetModel::VerdictColumn), QStringLiteral("cannot be a component"));
    // A candidate that does not cover the range says so in its row.
    QVERIFY(!t.at(2).ok);
    QCOMPARE(cell(targets, 2, PcaTargetModel::VerdictColumn), QStringLiteral("no measured points over the whole range"));
    QVERIFY(cell(targets, 2, PcaTargetModel::SpoilColumn).isEmpty());

    // The chart shows the first target with its projection, then the row
    // chosen; a target without data shows nothing.
    auto *chart = dialog.findChild<PcaTargetChart *>();
    QVERIFY(chart);
    QCOMPARE(dialog.shownTarget(), 0);
    QCOMPARE(chart->curves().fit, t.at(0).reconstructed);
    targets->selectRow(1);
    QCOMPARE(dialog.shownTarget(), 1);
    QCOMPARE(chart->curves().data, t.at(1).values);
    targets->selectRow(2);
    QCOMPARE(dialog.shownTarget(), -1);
    QVERIFY(chart->isEmpty());
}

void TstPcaDialog::componentsChosenByHand()
{
    PcaDialog dialog;
    dialog.setSpectra(mixtures(6));
    dialog.setCandidates(candidates());
    dialog.setRange(8980, 9060);
    dialog.analyse();
    QCOMPARE(dialog.targets().at(0).components, 3);
    const double withThree = dialog.targets().at(0).chiSquare;
    // With one component the belonging target is no longer reproduced.
    dialog.findChild<QSpinBox *>("PcaComponents")->setValue(1);
    QCOMPARE(dialog.targets().at(0).components, 1);
    QVERIFY(dialog.targets().at(0).chiSquare > 100 * withThree);
    QCOMPARE(dialog.findChild<QSpinBox *>("PcaComponents")->maximum(), 5);
}

void TstPcaDialog::nothingToAnalyse_data()
{
    QTest::addColumn<int>("spectra");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("reason");
    QTest::newRow("two spectra") << 2 << "8980" << "9060" << "2 spectra ticked; it takes at least 3";
    QTest::newRow("too many spectra") << 151 << "8980" << "9060" << "151 spectra ticked; at most 150 at once";
    QTest::newRow("start not a number") << 5 << "edge" << "9060" << "range start \"edge\" is not a number";
    QTest::newRow("end below start") << 5 << "9060" << "8980" << "the range end is not above its start";
    QTest::newRow("beyond the data") << 5 << "9000" << "9300" << "fewer than 3 spectra cover 9000 to 9300 eV";
}

void TstPcaDialog::nothingToAnalyse()
{
    QFETCH(int, spectra);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, reason);
    PcaDialog dialog;
    dialog.setSpectra(mixtures(spectra));
    dialog.setCandidates(candidates());
    dialog.findChild<QLineEdit *>("PcaFrom")->setText(from);
    dialog.findChild<QLineEdit *>("PcaTo")->setText(to);
    dialog.analyse();
    QVERIFY(dialog.result().status != PcaResult::Done);
    QVERIFY2(dialog.summary().contains(reason), qPrintable(dialog.summary()));
    QCOMPARE(dialog.findChild<QTableView *>("PcaEigenvalues")->model()->rowCount(), 0);
    QCOMPARE(dialog.findChild<QTableView *>("PcaTargets")->model()->rowCount(), 0);
    QVERIFY(dialog.targets().isEmpty());
}

QTEST_MAIN(TstPcaDialog)
#include "tst_pcadialog.moc"
