// Merging replicate scans: the average on the first scan's energies, a
// damaged scan left out (or kept and named) with how far it deviates, and
// the merge of six real replicate scans against Larch's.
#include "spectrum/merge.h"

#include <QFile>
#include <QtTest>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// A synthetic scan of an edge at `edge` eV, 0.5 eV steps from `first`,
// with 0.5 % noise (seeded).
std::unique_ptr<XafsSpectrum> scan(unsigned seed, double edge = 9000.0, double first = 8800.0)
{
    auto s = std::make_unique<XafsSpectrum>();
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.005);
    for (double e = first; e <= 9400.0; e += 0.5) {
        const double y = 0.3 + 1.0 / (1.0 + std::exp(-(e - edge) / 1.5)) +
            (e > edge ? 0.05 * std::sin((e - edge) / 12.0) : 0.0);
        s->addPoint(e, y + noise(rng));
    }
    s->valid = true;
    s->setNormalisationMode(NormalisationMode::Adaptive);
    s->setEdgeWindow(9000, 100, 100);
    return s;
}

// The two columns of a data file (comment lines passed over).
QList<QPointF> columns(const QString &path)
{
    QList<QPointF> out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    while (!f.atEnd()) {
        const QByteArray line = f.readLine().simplified();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QList<QByteArray> items = line.split(' ');
        out.append(QPointF(items.value(0).toDouble(), items.value(1).toDouble()));
    }
    return out;
}

// The number in a header line "# NAME VALUE ..." of a data file.
double headerNumber(const QString &path, const QByteArray &name)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0.0;
    while (!f.atEnd()) {
        const QList<QByteArray> items = f.readLine().simplified().split(' ');
        if (items.value(0) == "#" && items.value(1) == name)
            return items.value(2).toDouble();
    }
    return 0.0;
}

} // namespace

class TstMerge : public QObject
{
    Q_OBJECT

private slots:
    void averagesOnTheFirstScansEnergies();
    void damagedScanLeftOut_data();
    void damagedScanLeftOut();
    void normalisedCurves();
    void nothingToMerge();
    void sixReplicatesAgreeWithLarch();
};

void TstMerge::averagesOnTheFirstScansEnergies()
{
    // Three scans on the same energies, one starting later: the merge is
    // the mean of the three at each energy all three cover.
    auto a = scan(1);
    auto b = scan(2);
    auto c = scan(3, 9000.0, 8850.0);
    const MergeResult m = mergeScans({a.get(), b.get(), c.get()});
    QCOMPARE(m.status, MergeResult::Status::Merged);
    QCOMPARE(m.used, 3);
    QCOMPARE(m.merged.points.first().x(), 8850.0);
    QCOMPARE(m.merged.points.last().x(), 9400.0);
    QCOMPARE(m.merged.points.size(), c->points.size());
    QCOMPARE(m.spread.size(), m.merged.points.size());
    for (qsizetype k = 0; k < m.merged.points.size(); ++k) {
        const double e = m.merged.points.at(k).x();
        const double mean = (a->valueAt(e) + b->valueAt(e) + c->valueAt(e)) / 3.0;
        QVERIFY(qAbs(m.merged.points.at(k).y() - mean) < 1e-12);
    }
    for (const MergedScan &s : m.scans) {
        QVERIFY(s.used);
        QVERIFY(!s.deviates);
        QVERIFY2(s.ratio > 0.5 && s.ratio < 2.0, qPrintable(QString::number(s.ratio)));
        QVERIFY(qAbs(s.noise - 0.005) < 0.001);
        QVERIFY(mergedScanNote(s).isEmpty());
    }
}

void TstMerge::damagedScanLeftOut_data()
{
    QTest::addColumn<bool>("keep");
    QTest::newRow("left out") << false;
    QTest::newRow("kept and named") << true;
}

void TstMerge::damagedScanLeftOut()
{
    // Six scans, the fourth photo-reduced: its edge 2 eV lower. It deviates
    // far beyond the noise; the five others merge as their own mean.
    QFETCH(bool, keep);
    std::vector<std::unique_ptr<XafsSpectrum>> scans;
    QList<XafsSpectrum *> list;
    for (unsigned i = 0; i < 6; ++i) {
        scans.push_back(scan(10 + i, i == 3 ? 8998.0 : 9000.0));
        list.append(scans.back().get());
    }
    MergeSettings settings;
    settings.keepDeviating = keep;
    const MergeResult m = mergeScans(list, settings);
    QCOMPARE(m.status, MergeResult::Status::Merged);
    QCOMPARE(m.used, keep ? 6 : 5);
    for (const MergedScan &s : m.scans) {
        QCOMPARE(s.deviates, s.position == 3);
        QCOMPARE(s.used, keep || s.position != 3);
    }
    const MergedScan &damaged = m.scans.at(3);
    QVERIFY2(damaged.ratio > kDefaultMergeDeviationLimit, qPrintable(QString::number(damaged.ratio)));
    for (const MergedScan &s : m.scans)
        if (s.position != 3)
            QVERIFY2(s.ratio < 2.0, qPrintable(QString::number(s.ratio)));
    const QString note = mergedScanNote(damaged);
    QVERIFY2(note.startsWith(QStringLiteral("deviates %1 times its noise").arg(damaged.ratio, 0, 'f', 1)),
             qPrintable(note));
    QVERIFY(note.endsWith(keep ? QLatin1String("kept") : QLatin1String("left out")));
    if (keep)
        return;
    for (qsizetype k = 0; k < m.merged.points.size(); k += 37) {
        double sum = 0.0;
        for (int i : {0, 1, 2, 4, 5})
            sum += list.at(i)->points.at(k).y();
        QVERIFY(qAbs(m.merged.points.at(k).y() - sum / 5.0) < 1e-12);
    }
}

void TstMerge::normalisedCurves()
{
    // Scans of different gain merge as normalised curves to about 1 above
    // the edge, and none deviates.
    auto a = scan(21);
    auto b = scan(22);
    auto c = scan(23);
    for (QPointF &p : b->points)
        p.setY(3.0 * p.y());
    MergeSettings settings;
    settings.quantity = MergeQuantity::Normalised;
    const MergeResult m = mergeScans({a.get(), b.get(), c.get()}, settings);
    QCOMPARE(m.status, MergeResult::Status::Merged);
    QCOMPARE(m.used, 3);
    QVERIFY(qAbs(m.merged.valueAt(9300) - 1.0) < 0.1);
    QVERIFY(qAbs(m.merged.valueAt(8850)) < 0.05);
    // Merged as absorption, the tripled scan is far from the others.
    const MergeResult raw = mergeScans({a.get(), b.get(), c.get()});
    QVERIFY(raw.status != MergeResult::Status::Merged || raw.scans.at(1).deviates);
}

void TstMerge::nothingToMerge()
{
    auto a = scan(1);
    QCOMPARE(mergeScans({a.get()}).status, MergeResult::Status::TooFewScans);
    XafsSpectrum elsewhere;
    elsewhere.addPoint(12000, 1);
    elsewhere.addPoint(12001, 2);
    elsewhere.valid = true;
    QCOMPARE(mergeScans({a.get(), &elsewhere}).status, MergeResult::Status::NoCommonRange);
    XafsSpectrum flat;
    for (int i = 0; i < 40; ++i)
        flat.addPoint(8800 + 10 * i, 1.0);
    MergeSettings normalised;
    normalised.quantity = MergeQuantity::Normalised;
    const MergeResult m = mergeScans({&flat, a.get()}, normalised);
    QCOMPARE(m.status, MergeResult::Status::FirstNotUsable);
    QCOMPARE(m.scans.at(0).problem, QStringLiteral("not normalised"));
}

void TstMerge::sixReplicatesAgreeWithLarch()
{
    // Six room-temperature Ni K scans of FeNiS2.0 and Larch's merge_groups
    // of them (tests/data/merge/README.md): the same curve within 1e-3 of
    // the edge step, RMS, where both have points.
    const QString dir = QStringLiteral(KX_SAMPLES_DIR "/../merge/");
    std::vector<std::unique_ptr<XafsSpectrum>> scans;
    QList<XafsSpectrum *> list;
    for (int i = 3; i <= 8; ++i) {
        auto s = std::make_unique<XafsSpectrum>();
        QVERIFY(s->readFile(dir + QStringLiteral("fenis_ni_rt_xafs_%1.dat").arg(i, 3, 10, QLatin1Char('0'))));
        list.append(s.get());
        scans.push_back(std::move(s));
    }
    const MergeResult m = mergeScans(list);
    QCOMPARE(m.status, MergeResult::Status::Merged);
    QCOMPARE(m.used, 6);
    const QList<QPointF> larch = columns(dir + QStringLiteral("larch_merge.dat"));
    const double step = headerNumber(dir + QStringLiteral("larch_merge.dat"), "edge_step");
    QVERIFY(larch.size() > 300);
    QVERIFY(step > 0);
    double squares = 0.0;
    int n = 0;
    for (const QPointF &p : larch) {
        if (p.x() < m.merged.minX || p.x() > m.merged.maxX)
            continue;
        const double d = (m.merged.valueAt(p.x()) - p.y()) / step;
        squares += d * d;
        ++n;
    }
    QVERIFY(n > 300);
    QVERIFY2(std::sqrt(squares / n) < 1e-3, qPrintable(QString::number(std::sqrt(squares / n))));
}

QTEST_APPLESS_MAIN(TstMerge)
#include "tst_merge.moc"
