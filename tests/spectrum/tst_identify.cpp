// Identification on the demo spectra (tests/spectrum/identification.h):
// with the derivative alignment and the centred angle, a perturbed copy of
// every reference ranks a measurement of its own sample first, and its own
// original first wherever the references hold no replicate of it; a
// replicate of the copper foil ranks another measurement of the foil first;
// so also for short XANES scans cut from them.
#include "tests/spectrum/identification.h"

#include <QtTest>

class TstIdentify : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void derivativeAndPearson();
    void shortXanesScans();

private:
    QList<identification::Group> m_groups;
    QList<std::vector<identification::Reference>> m_refs;
};

namespace {

// The references of every group, read from the demo spectra.
void readGroups(const QList<identification::Group> &groups, QList<std::vector<identification::Reference>> &out)
{
    for (const identification::Group &g : groups) {
        std::vector<identification::Reference> refs;
        QString problem;
        QVERIFY2(identification::readGroup(QStringLiteral(KX_DEMO_SPECTRA_DIR), g, refs, problem), qPrintable(problem));
        out.append(std::move(refs));
    }
}

// The derivative alignment with the centred angle.
CompareMethods derivativeAndCentred()
{
    CompareMethods methods;
    methods.align = true;
    methods.alignMethod = AlignMethod::Derivative;
    methods.metric = SimilarityMetric::Pearson;
    return methods;
}

} // namespace

void TstIdentify::initTestCase()
{
    m_groups = identification::groups();
    readGroups(m_groups, m_refs);
}

void TstIdentify::derivativeAndPearson()
{
    const identification::Tally t = identification::tally(m_refs, m_groups, derivativeAndCentred(), 6, 12u);
    for (int k = 0; k < t.cases.size(); ++k)
        QCOMPARE(t.sample.at(k), t.cases.at(k));
    QVERIFY(t.pairCases > 0);
    QCOMPARE(t.pairs, t.pairCases);
    // Misses of the original itself are replicates of the foil only.
    for (const QString &miss : t.misses) {
        QVERIFY2(miss.startsWith(QLatin1String("cu_10k")) || miss.startsWith(QLatin1String("cu_50k")) ||
                     miss.startsWith(QLatin1String("cu_150k")) || miss.startsWith(QLatin1String("cu_rt01")),
                 qPrintable(miss));
        QVERIFY2(!miss.contains(QLatin1String("replicates only")), qPrintable(miss));
    }
}

void TstIdentify::shortXanesScans()
{
    // Short XANES scans (-30 .. +50 eV around each edge) compared in the
    // default window of -50 .. +150 eV, only where both have data: every
    // copy ranks a measurement of its own sample first, and a foil
    // replicate ranks another foil measurement first.
    const QList<identification::Group> groups = identification::shortXanesGroups();
    QList<std::vector<identification::Reference>> refs;
    readGroups(groups, refs);
    if (QTest::currentTestFailed())
        return;
    const identification::Tally t = identification::tally(refs, groups, derivativeAndCentred(), 6, 12u);
    for (int k = 0; k < t.cases.size(); ++k)
        QCOMPARE(t.sample.at(k), t.cases.at(k));
    QVERIFY(t.pairCases > 0);
    QCOMPARE(t.pairs, t.pairCases);
}

QTEST_APPLESS_MAIN(TstIdentify)
#include "tst_identify.moc"
