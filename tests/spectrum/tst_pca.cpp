// Principal components and target transformation: the count of components
// of synthetic mixtures, the scores of targets that belong and that do not,
// and Larch's pca_train / pca_fit on real spectra (tests/data/pca).
#include "spectrum/pca.h"
#include "tests/spectrum/curves.h"

#include <QFile>
#include <QtTest>

#include <cmath>
#include <functional>
#include <random>

namespace {

// A spectrum whose normalised curve is given (normalise() keeps it).
XafsSpectrum withCurve(const QList<double> &energies, const QList<double> &values)
{
    // Points and norm receive the same values, and the three flags below mark the spectrum as
    // finished, so the curve handed in is the one analysed. The loop runs over energies, so values
    // must be at least as long.
    XafsSpectrum s;
    for (qsizetype i = 0; i < energies.size(); ++i) {
        s.addPoint(energies.at(i), values.at(i));
        s.norm.addPoint(energies.at(i), values.at(i));
    }
    s.valid = true;
    s.normalised = true;
    s.linesOk = true;
    return s;
}

// Samples f every 0.5 eV with both ends included: the default 8950 to 9100 gives 301 points. The
// generator is passed by reference, so successive calls continue one random sequence and their
// order affects the noise each spectrum gets.
XafsSpectrum sampled(const Curve &f, double noise, std::mt19937_64 &rng, double first = 8950, double last = 9100)
{
    std::normal_distribution<double> gaussian(0.0, noise);
    QList<double> e;
    QList<double> y;
    // The small margin keeps the end point from being lost to rounding in the running sum.
    for (double x = first; x <= last + 1e-9; x += 0.5) {
        e.append(x);
        // Without noise no number is drawn, so the generator's state stays as it was.
        y.append(f(x) + (noise > 0 ? gaussian(rng) : 0.0));
    }
    return withCurve(e, y);
}

// Mixtures of the first three curves with random fractions.
std::vector<XafsSpectrum> mixtures(int count, double noise, unsigned seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> unit(0.05, 1.0);
    const QList<Curve> all = curves();
    std::vector<XafsSpectrum> out;
    for (int i = 0; i < count; ++i) {
        // Three separate statements fix the order of the draws, so a seed gives the same fractions
        // on each run.
        const double a = unit(rng);
        const double b = unit(rng);
        const double c = unit(rng);
        // Dividing by the sum makes the fractions add up to 1. With draws from 0.05 to 1.0, a
        // share cannot fall below 0.05 / 2.05, about 2.4 %, so no curve drops out of a mixture.
        const double sum = a + b + c;
        const Curve mix = [&all, a, b, c, sum](double e) {
            return (a * all.at(0)(e) + b * all.at(1)(e) + c * all.at(2)(e)) / sum;
        };
        out.push_back(sampled(mix, noise, rng));
    }
    return out;
}

// The pointers refer to the vector's own elements. Call this after the last push_back, since a
// reallocation would leave them dangling.
QList<XafsSpectrum *> pointers(std::vector<XafsSpectrum> &v)
{
    QList<XafsSpectrum *> p;
    for (XafsSpectrum &s : v)
        p.append(&s);
    return p;
}

// Sets only the energy limits; the other settings keep their defaults. The default range lies
// inside the 8950 to 9100 that sampled() covers.
PcaSettings range(double from = 8980, double to = 9080)
{
    PcaSettings s;
    s.fromEv = from;
    s.toEv = to;
    return s;
}

// The tolerance scales with the larger magnitude: 2.0 and 2.000001 pass at 1e-6, because 1e-6 <=
// 2.000001e-6. Two zeros pass, but zero against any other value fails at the tolerances used here,
// so values expected to vanish need an absolute bound.
bool near(double a, double b, double relative)
{
    return std::fabs(a - b) <= relative * std::max(std::fabs(a), std::fabs(b));
}

} // namespace

// QtTest runs the private slots in turn and feeds threeComponents() from the slot with the same
// name plus _data. Each test builds its own spectra, so none depends on another having run.
class TstPca : public QObject
{
    Q_OBJECT

private slots:
    void eigenOfAKnownMatrix();
    void threeComponents_data();
    void threeComponents();
    void targetThatBelongsScoresLower();
    void spectraThatCannotTakePart();
    void larchParity();
};

void TstPca::eigenOfAKnownMatrix()
{
    // [[2, 1, 0], [1, 2, 0], [0, 0, 5]]: 5, 3, 1 with (0, 0, 1),
    // (1, 1, 0) / sqrt 2, (1, -1, 0) / sqrt 2.
    QList<double> values;
    QList<QList<double>> vectors;
    symmetricEigen(3, {2, 1, 0, 1, 2, 0, 0, 0, 5}, values, vectors);
    QCOMPARE(values.size(), 3);
    QVERIFY(std::fabs(values.at(0) - 5) < 1e-14 && std::fabs(values.at(1) - 3) < 1e-14 &&
            std::fabs(values.at(2) - 1) < 1e-14);
    // An eigenvector is fixed only up to its sign, so magnitudes are compared here, and the checks
    // below use the difference or sum of two entries, which vanishes for either sign.
    QVERIFY(std::fabs(std::fabs(vectors.at(0).at(2)) - 1) < 1e-14);
    QVERIFY(std::fabs(std::fabs(vectors.at(1).at(0)) - M_SQRT1_2) < 1e-14);
    QVERIFY(std::fabs(vectors.at(1).at(0) - vectors.at(1).at(1)) < 1e-14);
    QVERIFY(std::fabs(vectors.at(2).at(0) + vectors.at(2).at(1)) < 1e-14);
}

void TstPca::threeComponents_data()
{
    QTest::addColumn<int>("spectra");
    QTest::addColumn<double>("noise");
    QTest::addColumn<unsigned>("seed");
    // The u suffix matters: the value must have exactly the type declared for its column.
    QTest::newRow("6 spectra, 0.1 % noise") << 6 << 0.001 << 1u;
    QTest::newRow("10 spectra, 0.1 % noise") << 10 << 0.001 << 2u;
    QTest::newRow("10 spectra, 0.5 % noise") << 10 << 0.005 << 3u;
    QTest::newRow("20 spectra, 1 % noise") << 20 << 0.01 << 4u;
}

void TstPca::threeComponents()
{
    QFETCH(int, spectra);
    QFETCH(double, noise);
    QFETCH(unsigned, seed);
    std::vector<XafsSpectrum> set = mixtures(spectra, noise, seed);
    const PcaResult p = principalComponents(pointers(set), range());
    QCOMPARE(p.status, PcaResult::Done);
    QCOMPARE(p.used.size(), spectra);
    QCOMPARE(p.eigenvalues.size(), spectra);
    // 100 / 0.3 is 333.3, so 333 whole steps plus the starting point make 334, and the last point
    // is 9079.9.
    QCOMPARE(p.energies.size(), 334); // 8980 .. 9080 in 0.3 eV steps
    // Read backwards the values must not fall, which means they are in descending order; equal
    // neighbours are allowed.
    QVERIFY(std::is_sorted(p.eigenvalues.crbegin(), p.eigenvalues.crend()));
    // Mixtures of three curves span at most three dimensions, however many spectra there are.
    // Whatever lies beyond that is noise and must not be counted.
    QCOMPARE(p.suggested, 3);
    QCOMPARE(p.significant, 3);
    // The components are unit vectors, orthogonal to each other.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) {
            double d = 0.0;
            for (qsizetype q = 0; q < p.energies.size(); ++q)
                d += p.components.at(i).at(q) * p.components.at(j).at(q);
            QVERIFY(std::fabs(d - (i == j ? 1.0 : 0.0)) < 1e-9);
        }
}

void TstPca::targetThatBelongsScoresLower()
{
    // Curve 1 is one of the components, curve 3 is none (each with 0.3 %
    // noise of its own): lower SPOIL and chi^2 for the one that belongs.
    std::vector<XafsSpectrum> set = mixtures(10, 0.003, 5);
    const PcaResult p = principalComponents(pointers(set), range());
    QCOMPARE(p.suggested, 3);
    // A separate generator gives the targets noise that is independent of the set the components
    // came from.
    std::mt19937_64 rng(11);
    XafsSpectrum belongs = sampled(curves().at(1), 0.003, rng);
    XafsSpectrum foreign = sampled(curves().at(3), 0.003, rng);
    const PcaTarget in = targetTransform(p, belongs);
    const PcaTarget out = targetTransform(p, foreign);
    QVERIFY(in.ok && out.ok);
    QCOMPARE(in.components, 3);
    QVERIFY2(in.spoil < 3.0, qPrintable(QString::number(in.spoil)));
    QVERIFY2(out.spoil > 6.0, qPrintable(QString::number(out.spoil)));
    QVERIFY(in.chiSquare < out.chiSquare);
    // The reconstruction of the one that belongs is the curve within the noise.
    QVERIFY(in.aet < 0.006);
    QCOMPARE(in.reconstructed.size(), p.energies.size());
}

void TstPca::spectraThatCannotTakePart()
{
    std::vector<XafsSpectrum> set = mixtures(4, 0.001, 7);
    std::mt19937_64 rng(3);
    set.push_back(sampled(curves().at(0), 0.0, rng, 9000, 9100)); // starts inside the range
    XafsSpectrum broken = sampled(curves().at(0), 0.0, rng);
    broken.normalised = false;
    broken.linesOk = false;
    // Only points is cut; norm still holds its 301 values, so a filled norm alone does not show
    // that this spectrum is out.
    broken.points.resize(2); // cannot normalise
    set.push_back(broken);
    const PcaResult p = principalComponents(pointers(set), range());
    QCOMPARE(p.status, PcaResult::Done);
    // The entries are positions in the list passed in, so results can be traced back to their
    // spectra even when some are skipped.
    QCOMPARE(p.used, QList<int>({0, 1, 2, 3}));
    QCOMPARE(p.skipped.size(), 2);
    QCOMPARE(p.skipped.at(0).spectrum, 4);
    QCOMPARE(p.skipped.at(0).reason, PcaSkip::PartialCoverage);
    QCOMPARE(p.skipped.at(1).reason, PcaSkip::NotNormalised);

    // Both copies are usable spectra, so their number alone must cause the refusal.
    std::vector<XafsSpectrum> two(set.begin(), set.begin() + 2);
    QCOMPARE(principalComponents(pointers(two), range()).status, PcaResult::TooFewSpectra);
    QCOMPARE(principalComponents(pointers(set), range(9080, 8980)).status, PcaResult::BadSettings);
}

void TstPca::larchParity()
{
    // The matrix and Larch's answers made by make_larch_reference.py.
    QFile matrix(QStringLiteral(KX_SOURCE_DIR "/tests/data/pca/spectra.tsv"));
    QVERIFY(matrix.open(QIODevice::ReadOnly | QIODevice::Text));
    // The first heading belongs to the energy column. Dropping it makes names and columns share an
    // index, while the matching cell in a row sits one further on.
    const QStringList names = QString::fromUtf8(matrix.readLine()).trimmed().split(QLatin1Char('\t')).mid(1);
    QList<double> energies;
    QList<QList<double>> columns(names.size());
    while (!matrix.atEnd()) {
        const QStringList cells = QString::fromUtf8(matrix.readLine()).trimmed().split(QLatin1Char('\t'));
        energies.append(cells.at(0).toDouble());
        for (qsizetype i = 0; i < names.size(); ++i)
            columns[i].append(cells.at(i + 1).toDouble());
    }
    QFile answers(QStringLiteral(KX_SOURCE_DIR "/tests/data/pca/larch_pca.tsv"));
    QVERIFY(answers.open(QIODevice::ReadOnly | QIODevice::Text));
    QList<double> eigenvalues;
    QList<double> ind;
    // No real count is -1, so an answers file lacking this row fails the comparison below.
    int nsig = -1;
    QList<QPair<QString, double>> chiSquares;
    while (!answers.atEnd()) {
        // The first cell says what a row holds, so the rows may come in any order; chi_square rows
        // repeat, each with a name and a value.
        const QStringList cells = QString::fromUtf8(answers.readLine()).trimmed().split(QLatin1Char('\t'));
        const auto numbers = [&cells]() {
            QList<double> v;
            for (qsizetype i = 1; i < cells.size(); ++i)
                v.append(cells.at(i).toDouble());
            return v;
        };
        if (cells.first() == QLatin1String("eigenvalues"))
            eigenvalues = numbers();
        else if (cells.first() == QLatin1String("ind"))
            ind = numbers();
        else if (cells.first() == QLatin1String("nsig"))
            nsig = cells.at(1).toInt();
        else if (cells.first() == QLatin1String("chi_square"))
            chiSquares.append({cells.at(1), cells.at(2).toDouble()});
    }
    QCOMPARE(eigenvalues.size(), 8);
    std::vector<XafsSpectrum> samples;
    for (int i = 0; i < 8; ++i)
        samples.push_back(withCurve(energies, columns.at(i)));
    // The grid starts at the file's first energy and has to land on its points, so that both
    // programs work on the same numbers. The size check after the analysis would expose a
    // different spacing.
    PcaSettings settings = range(energies.first(), energies.last());
    settings.gridStep = 0.5;
    settings.scaling = PcaScaling::Larch;
    const PcaResult p = principalComponents(pointers(samples), settings);
    QCOMPARE(p.status, PcaResult::Done);
    QCOMPARE(p.energies.size(), energies.size());
    // Every eigenvalue above rounding (the last is 0: the mean is taken out).
    for (int i = 0; i < 7; ++i)
        QVERIFY2(near(p.eigenvalues.at(i), eigenvalues.at(i), 1e-6),
                 qPrintable(QStringLiteral("%1: %2 vs %3").arg(i).arg(p.eigenvalues.at(i)).arg(eigenvalues.at(i))));
    // A relative comparison is useless near zero, so the bound is taken from the largest
    // eigenvalue.
    QVERIFY(std::fabs(p.eigenvalues.at(7)) < 1e-9 * eigenvalues.first());
    QCOMPARE(p.ind.size(), ind.size());
    for (int i = 0; i < 7; ++i) // the last one divides the rounding by 1
        QVERIFY(near(p.ind.at(i), ind.at(i), 1e-6));
    QCOMPARE(p.suggested, nsig);
    for (const auto &[name, chi] : chiSquares) {
        // Targets are looked up by heading among all the columns, not just the eight used for
        // training. The name has to match a heading, as indexOf() otherwise returns -1.
        XafsSpectrum target = withCurve(energies, columns.at(names.indexOf(name)));
        // The count is given explicitly, so these chi-squares are compared at three components
        // whatever number was suggested.
        const PcaTarget t = targetTransform(p, target, 3);
        QVERIFY(t.ok);
        QVERIFY2(near(t.chiSquare, chi, 1e-6), qPrintable(QStringLiteral("%1: %2 vs %3").arg(name).arg(t.chiSquare).arg(chi)));
    }
}

// The tests need no application object. The moc include below is required because the Q_OBJECT
// class is defined in a source file rather than a header.
QTEST_APPLESS_MAIN(TstPca)
#include "tst_pca.moc"
