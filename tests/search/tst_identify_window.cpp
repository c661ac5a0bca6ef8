// The window's Identify of a local work, offscreen, against the demo
// collection served in this process: it searches at the work's edge, the
// local work becomes the target (S), its own work in the repository ranks
// first, the best N (the Compare row's top-ranks number) get M and the
// viewer's fit gives the own work the whole weight; a work with no edge
// says so and searches nothing.
#include "config/config.h"
#include "elements/xraydata.h"
#include "repository/server.h"
#include "search/gui/identifyaction.h"
#include "search/gui/searcher.h"
#include "testsupport/searcherform.h"

#include <QTemporaryDir>
#include <QtTest>

class TestIdentifyWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    RepositoryServer server;

    std::unique_ptr<Searcher> newSearcher()
    {
        config.clear();
        config.loadFile(QStringLiteral(KX_SOURCE_DIR "/demo/demo.cfg"));
        const auto set = [](const char *key, const QString &value) {
            config.set(QString::fromLatin1(key), value, QLatin1Char(' ') + value);
        };
        set("REPOSITORY_URL", server.baseUrl());
        set("DATA_DIR", tmp.filePath(QStringLiteral("data")));
        set("CACHE_DIR", tmp.filePath(QStringLiteral("cache")));
        deriveSettings();
        return std::make_unique<Searcher>();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        loadBuiltInXrayData();
        QString error;
        QVERIFY2(server.collection.loadFolder(QStringLiteral(KX_DEMO_COLLECTION_DIR), &error), qPrintable(error));
        QVERIFY(server.listen(0));
    }

    void identifyRanksAndFits_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<int>("top");
        QTest::newRow("Cu foil, top 5") << "cu_rt01.xmu"
                                        << "cu-rt01"
                                        << "Cu K" << 5;
        QTest::newRow("Fe3C, top 2") << "fe3c_rt.xdi"
                                     << "fe3c-rt"
                                     << "Fe K" << 2;
    }
    void identifyRanksAndFits()
    {
        QFETCH(QString, file);
        QFETCH(QString, own);
        QFETCH(QString, edge);
        QFETCH(int, top);
        auto s = newSearcher();
        SearcherForm form(*s);
        form.TopRankLimit->setText(QString::number(top));
        // Searched at another element first: Identify searches at its own.
        form.QueryElem->setText(QStringLiteral("Ni"));
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + file)});
        QCOMPARE(s->localWorks.size(), 1);
        Work *sample = s->localWorks.at(0);
        QStringList logs;
        connect(s.get(), &Searcher::log, this, [&logs](const QString &line) { logs << line; });
        const qsizetype mark = server.requests().size();
        s->identifyAction->identify(sample);
        QVERIFY(s->identifyAction->running());
        QVERIFY(QTest::qWaitFor([&s]() { return !s->identifyAction->running(); }, 30000));
        QVERIFY(server.requests().at(mark).target.contains(
            QString(edge).replace(QLatin1Char(' '), QStringLiteral("%20")) + QStringLiteral("-Edge")));
        QCOMPARE(form.QueryElem->text(), edge.section(QLatin1Char(' '), 0, 0));

        QVERIFY(sample->isSingleSelected());
        QList<Work *> ranked;
        for (Work *w : s->searchWorks.works()) {
            if (w->rank() > 0)
                ranked << w;
        }
        std::sort(ranked.begin(), ranked.end(), [](const Work *a, const Work *b) { return a->rank() < b->rank(); });
        QVERIFY(ranked.size() > top);
        QCOMPARE(ranked.first()->id(), own);
        for (int i = 0; i < ranked.size(); ++i) {
            QCOMPARE(ranked.at(i)->rank(), i + 1);
            QCOMPARE(ranked.at(i)->isMultiSelected(), i < top);
            QCOMPARE(QStringLiteral("%1 %2").arg(ranked.at(i)->aName(), ranked.at(i)->hole()), edge);
        }
        // The viewer's fit of the M works (on its worker thread): the own
        // work takes it all.
        QTRY_VERIFY_WITH_TIMEOUT(ranked.first()->fitShare().active, 30000);
        QVERIFY2(std::abs(ranked.first()->fitShare().weight - 1.0) < 0.02,
                 qPrintable(QString::number(ranked.first()->fitShare().weight)));
        const QString summary =
            QStringLiteral("Identify: %1 works of %2 ranked, the best %3").arg(ranked.size()).arg(edge, own);
        QVERIFY2(logs.filter(summary).size() == 1, qPrintable(logs.join(QLatin1Char('\n'))));
        // The status line ends with the fit's outcome.
        QVERIFY2(s->statusText().startsWith(
                     QStringLiteral("Fit of [Local:1]: 1 of %1 references").arg(top)),
                 qPrintable(s->statusText()));
    }

    // A local work whose spectrum names no edge: nothing is searched.
    void workWithoutEdge()
    {
        auto s = newSearcher();
        Work flat(-1, QJsonObject());
        const qsizetype mark = server.requests().size();
        s->identifyAction->identify(&flat);
        QVERIFY(!s->identifyAction->running());
        QCOMPARE(server.requests().size(), mark);
        QCOMPARE(s->statusText(),
                 QStringLiteral("Identify: the spectrum names no edge to search at"));
    }
};

QTEST_MAIN(TestIdentifyWindow)
#include "tst_identify_window.moc"
