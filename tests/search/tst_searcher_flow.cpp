// The main window end to end, offscreen, against the loopback repository in
// this process: a search with the defaults pages through the catalog, makes
// one numbered work per dataset in reply order, downloads them under the
// queue's limit with running tags and shows them in the viewer; a second
// search continues numbers and tags; searches running side by side each keep
// their own pages; a clear while downloads run leaves a queue that still
// downloads; a failed work is fetched again by Retry; dropped files become
// local works; Compare ranks the others against a target; the save buttons
// take the columns after the fixed ones; a catalog that never ends, is no
// JSON or cannot be reached ends the search with its log line. The found
// works are the rows of the works table, one batch per catalog page.
#include "config/config.h"
#include "elements/xraydata.h"
#include "log/gui/logarea.h"
#include "repository/server.h"
#include "search/gui/searcher.h"
#include "testsupport/searcherform.h"
#include "spectrum/compare.h"
#include "spectrum/gui/viewer.h"
#include "testsupport/viewerform.h"
#include "spectrum/gui/worktools.h"
#include "tests/work/workfixture.h"

#include <QDropEvent>
#include <QHash>
#include <QJsonArray>
#include <QLabel>
#include <QMimeData>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace fixture;

namespace {

const QColor kOddColumn(255, 250, 220);
const QColor kEvenColumn(220, 255, 240);

// The Cu K works of the collection, in catalog order, and the real spectrum
// each archive holds.
struct CollectionWork
{
    QString id;
    QString path;
};

QList<CollectionWork> cuWorks()
{
    const QString samples = QStringLiteral(KX_SAMPLES_DIR "/");
    const QString demo = QStringLiteral(KX_DEMO_SPECTRA_DIR "/");
    return {{QStringLiteral("cu-foil"), samples + QStringLiteral("cu_foil_k.xmu")},
            {QStringLiteral("cu-10k"), demo + QStringLiteral("cu_10k.xmu")},
            {QStringLiteral("cu-50k"), demo + QStringLiteral("cu_50k.xmu")},
            {QStringLiteral("cu-150k"), demo + QStringLiteral("cu_150k.xmu")},
            {QStringLiteral("cu-metal"), demo + QStringLiteral("cu_metal_rt.xdi")},
            {QStringLiteral("cu-glass"), demo + QStringLiteral("cu_romanglass.xdi")}};
}

QStringList cuIds()
{
    QStringList ids;
    for (const CollectionWork &w : cuWorks())
        ids << w.id;
    return ids;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject document(const QString &id, const QString &edgeWord, const QString &type = QStringLiteral("Dataset"))
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("resource_type_tesim"), QJsonArray{type}},
            {QStringLiteral("date_uploaded_dtsi"), QStringLiteral("2024-05-01T10:00:00Z")},
            {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), edgeWord}},
            {QStringLiteral("specimen_set_tesim"), QJsonArray{id}}};
}

// A catalog reply of one page without documents.
QByteArray pageReply(int current, int total, bool last)
{
    const QJsonObject pages{{QStringLiteral("current_page"), current},
                            {QStringLiteral("total_pages"), total},
                            {QStringLiteral("last_page?"), last}};
    return json(QJsonObject{{QStringLiteral("response"),
                             QJsonObject{{QStringLiteral("docs"), QJsonArray()}, {QStringLiteral("pages"), pages}}}});
}

// Answers every request with the same status and body and keeps the
// request targets: a catalog that always says the same, whatever is asked.
class FixedReplyServer : public QObject
{
public:
    QByteArray status = "200 OK";
    QByteArray body;
    QStringList targets;

    bool listen()
    {
        connect(&tcp, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *socket = tcp.nextPendingConnection())
                serve(socket);
        });
        return tcp.listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(tcp.serverPort()); }

private:
    void serve(QTcpSocket *socket)
    {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket]() {
            QByteArray &buffer = received[socket];
            buffer += socket->readAll();
            qsizetype end;
            while ((end = buffer.indexOf("\r\n\r\n")) >= 0) {
                targets << QString::fromLatin1(buffer.left(end).split(' ').value(1));
                buffer.remove(0, end + 4);
                socket->write("HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
            }
        });
    }

    QTcpServer tcp;
    QHash<QTcpSocket *, QByteArray> received;
};

// A base URL where nothing listens.
QString refusingUrl()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return QString();
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

QStringList idsOf(const QList<Work *> &works)
{
    QStringList ids;
    for (const Work *w : works)
        ids << w->id();
    return ids;
}

QStringList firstArguments(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

// A cell's text as the row of `w` shows it.
QString cell(const Work *w, WorkColumn column)
{
    return WorkListModel::cellText(*w, column);
}

QColor backgroundOf(const QModelIndex &index)
{
    return index.data(Qt::BackgroundRole).value<QBrush>().color();
}

} // namespace

class TestSearcherFlow : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString oldCurrent;
    RepositoryServer server;

    QString cwd() const { return tmp.filePath(QStringLiteral("cwd")); }
    QString dataPath() const { return tmp.filePath(QStringLiteral("data")); }

    std::unique_ptr<Searcher> newSearcher(int limit = 3)
    {
        auto s = std::make_unique<Searcher>();
        s->setInstanceName(QStringLiteral("Searcher-0"));
        SearcherForm(*s).MaxDLsAtATime->setValue(limit);
        return s;
    }

    // No search waits for a page, the queue is empty and no work downloads.
    static bool settled(const Searcher &s)
    {
        if (s.searching() || s.service.running() != 0 || s.service.queued() != 0)
            return false;
        return std::none_of(s.searchWorks.works().cbegin(), s.searchWorks.works().cend(),
                            [](const Work *w) { return w->readState() == Work::ReadState::Downloading; });
    }

    static bool waitSettled(const Searcher &s)
    {
        return QTest::qWaitFor([&s]() { return settled(s); }, 30000);
    }

    static bool runSearch(Searcher &s)
    {
        SearcherForm(s).Search->click();
        return waitSettled(s);
    }

    // The requests the server answered from index `first` on.
    QList<RequestRecord> requestsFrom(qsizetype first) const { return server.requests().mid(first); }

    QStringList catalogPagesFrom(qsizetype first) const
    {
        QStringList pages;
        for (const RequestRecord &r : requestsFrom(first)) {
            if (!r.download)
                pages << r.target.section(QLatin1Char('&'), -1);
        }
        return pages;
    }

    QStringList downloadsFrom(qsizetype first) const
    {
        QStringList ids;
        for (const RequestRecord &r : requestsFrom(first)) {
            if (r.download)
                ids << r.id;
        }
        return ids;
    }

    int mostOpenDownloadsFrom(qsizetype first) const
    {
        int most = 0;
        for (const RequestRecord &r : requestsFrom(first)) {
            if (r.download)
                most = std::max(most, r.openDownloads);
        }
        return most;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(cwd()));
        oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd()));
        loadBuiltInXrayData();

        // Three documents a page: the seven that match (six works and a
        // collection entry, which is no work) take three pages.
        server.pageSize = 3;
        server.slowDurationMs = 5000; // the slow download is cut short by a clear
        const QList<CollectionWork> works = cuWorks();
        for (int i = 0; i < works.size(); ++i) {
            const CollectionWork &w = works.at(i);
            server.collection.addDocument(document(w.id, QStringLiteral("Cu K-Edge")));
            const QString name = QFileInfo(w.path).fileName();
            server.collection.setArchive(
                w.id, archive({{metaName, localMeta(QStringLiteral("plain"), name)}, {name, fileBytes(w.path)}}));
            if (i == 1)
                server.collection.addDocument(document(QStringLiteral("cu-collection"), QStringLiteral("Cu K-Edge"),
                                                       QStringLiteral("Collection")));
        }
        server.collection.addDocument(document(QStringLiteral("fe-foil"), QStringLiteral("Fe K-Edge")));
        QVERIFY(server.listen(0));
    }

    void cleanupTestCase() { QDir::setCurrent(oldCurrent); }

    void init()
    {
        configureDeployment(dataPath(), server.baseUrl());
        for (const QString &id : cuIds())
            server.collection.setFault(id, DownloadFault::None);
    }

    // Archives are read from memory: no temporary archive is ever written.
    void cleanup() { QCOMPARE(QDir(cwd()).entryList({QStringLiteral("zipped-*")}), QStringList()); }

    void searchWithDefaults_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("one download at a time") << 1;
        QTest::newRow("three at a time") << 3;
    }
    void searchWithDefaults()
    {
        QFETCH(int, limit);
        auto s = newSearcher(limit);
        QSignalSpy logs(s.get(), &Searcher::log);
        const qsizetype first = server.requests().size();
        SearcherForm(*s).Search->click();
        QVERIFY(s->searching());
        QVERIFY(waitSettled(*s));

        // One work per dataset, numbered in reply order; the collection
        // entry and the Fe work are not among them.
        const QStringList ids = cuIds();
        QCOMPARE(idsOf(s->searchWorks.works()), ids);
        for (int k = 1; k <= ids.size(); ++k) {
            Work *w = s->searchWorks.works().at(k - 1);
            QCOMPARE(w->number(), k);
            // The queue is first in, first out: the k-th work got the k-th tag.
            QCOMPARE(w->downloadTag(), QStringLiteral("Searcher-0-%1").arg(k - 1));
            QVERIFY2(w->dataOk(), qPrintable(w->id()));
            QCOMPARE(w->readState(), Work::ReadState::Read);
            QCOMPARE(w->edgeLabel(), QStringLiteral("Cu K"));
        }
        QCOMPARE(s->service.downloadCounter(), int(ids.size()));
        QCOMPARE(SearcherForm(*s).Matchs->text(), QString::number(ids.size()));
        QCOMPARE(SearcherForm(*s).DownLoaded->text(), QString::number(ids.size()));

        // Pages strictly one after another, downloads never above the limit.
        QCOMPARE(catalogPagesFrom(first), (QStringList{"page=1", "page=2", "page=3"}));
        QCOMPARE(downloadsFrom(first).size(), ids.size());
        QVERIFY(mostOpenDownloadsFrom(first) <= limit);
        if (limit == 1)
            QCOMPARE(downloadsFrom(first), ids);

        // The search's lines, and the in-progress mark gone at its end.
        const QStringList lines = firstArguments(logs);
        QVERIFY(lines.contains(QStringLiteral(R"(Joined Key Words ["XAFS"%2B"Cu K-Edge"])")));
        QVERIFY(lines.contains(QStringLiteral("Searcher : Search Catalog : Searcher-0 : %1/catalog.json?utf8=%E2%9C%93"
                                              "&search_field=all_fields&q=\"XAFS\"%2B\"Cu K-Edge\"&page=3")
                                   .arg(server.baseUrl())));
        QCOMPARE(lines.count(QStringLiteral("Searcher : Sucess to Receive Any Reply : Searcher-0")), 3);
        QVERIFY(!s->searching());
        // Every reply is released once handled.
        QTRY_COMPARE(s->service.pool().liveReplies(), 0);

        // The viewer draws the works at the searched edge.
        QCOMPARE(ViewerForm(*s->viewer).Edges->currentText(), QStringLiteral("Cu K"));
        QCOMPARE(s->viewer->searchWorks.data(), &s->searchWorks);
        QCOMPARE(s->viewer->localWorks.data(), &s->localWorks);
        QCOMPARE(s->viewer->collectShown(false), s->searchWorks.works());

        // Row k of the works table, its controls in alternating column
        // colours; the colour of No survives the viewer's repaint.
        const WorkListModel &list = s->foundList;
        QCOMPARE(list.rowCount(), int(ids.size()));
        QCOMPARE(list.columnCount(), 14);
        Work *third = s->searchWorks.works().at(2);
        QCOMPARE(list.workAt(2), third);
        QCOMPARE(list.rowOf(third), 2);
        QCOMPARE(list.index(2, 0).data().toString(), QStringLiteral("3"));
        QCOMPARE(list.index(2, 3).data().toString(), third->dataFileText());
        QCOMPARE(list.index(2, 13).data().toString(), QStringLiteral("cu-50k"));
        QCOMPARE(list.index(2, 12).data().toString(), QStringLiteral("cu-50k"));
        QCOMPARE(list.index(2, 5).data().toString(), QStringLiteral("Cu K"));
        QCOMPARE(list.index(2, 1).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // Read: the data file's cell is green; the others in their column's colour.
        QCOMPARE(list.index(2, 3).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(211, 255, 241));
        QCOMPARE(list.index(2, 10).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(220, 255, 240));
        QCOMPARE(list.index(2, 11).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 250, 220));
        QCOMPARE(backgroundOf(list.index(2, 1)), kOddColumn);
        QCOMPARE(backgroundOf(list.index(2, 8)), kEvenColumn);
        QCOMPARE(backgroundOf(list.index(2, 9)), kOddColumn);
        QCOMPARE(backgroundOf(list.index(2, 0)), kEvenColumn);
        s->viewer->collectShown(false);
        QCOMPARE(backgroundOf(list.index(2, 0)), kEvenColumn);
        // The captions of the caption row head the columns.
        QStringList captions;
        for (int c = 0; c < list.columnCount(); ++c)
            captions << list.headerData(c, Qt::Horizontal).toString();
        QCOMPARE(captions,
                 (QStringList{"No.", "", "E Shift[eV]", "Data File Name", "Meta Type", "Edge", "M", "S", "Sim.", "Rank",
                              "Date", "Key Words", "ID", "Specimen"}));
        // The Show column's header holds the box that shows or hides all.
        QCOMPARE(list.headerData(1, Qt::Horizontal, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    }

    // A second search without clearing keeps the list, and lists none of
    // its works again: the status line says how many it left out, and no
    // work is downloaded twice.
    void secondSearchSkipsListedWorks()
    {
        auto s = newSearcher();
        QVERIFY(runSearch(*s));
        SearcherForm(*s).ClearOnNewSearch->setChecked(false);
        const qsizetype first = server.requests().size();
        QVERIFY(runSearch(*s));
        const QStringList ids = cuIds();
        QCOMPARE(idsOf(s->searchWorks.works()), ids);
        QCOMPARE(catalogPagesFrom(first).size(), 3); // the catalog was asked again
        for (qsizetype i = first; i < server.requests().size(); ++i)
            QVERIFY(!server.requests().at(i).download);
        for (int k = 1; k <= ids.size(); ++k) {
            Work *w = s->searchWorks.works().at(k - 1);
            QCOMPARE(w->number(), k);
            QCOMPARE(w->downloadTag(), QStringLiteral("Searcher-0-%1").arg(k - 1));
            QVERIFY(w->dataOk());
        }
        QCOMPARE(SearcherForm(*s).Matchs->text(), QString::number(ids.size()));
        QCOMPARE(s->service.progress().alreadyListed, int(ids.size()));
    }

    // Search pressed twice before any reply: each search pages through its
    // own result; with ClearOnNewSearch the earlier one stops.
    void searchesSideBySide_data()
    {
        QTest::addColumn<bool>("clearOnNewSearch");
        QTest::addColumn<int>("searches");
        QTest::newRow("cleared: the earlier search stops") << true << 1;
        // Both page through, and each work is listed once.
        QTest::newRow("kept: both page through") << false << 2;
    }
    void searchesSideBySide()
    {
        QFETCH(bool, clearOnNewSearch);
        QFETCH(int, searches);
        auto s = newSearcher();
        SearcherForm(*s).ClearOnNewSearch->setChecked(clearOnNewSearch);
        QSignalSpy logs(s.get(), &Searcher::log);
        const qsizetype first = server.requests().size();
        SearcherForm(*s).Search->click();
        SearcherForm(*s).Search->click();
        QVERIFY(waitSettled(*s));

        QStringList expected = cuIds();
        QStringList found = idsOf(s->searchWorks.works());
        if (searches == 1) {
            QCOMPARE(found, expected);
            QVERIFY(firstArguments(logs).contains(
                QStringLiteral("Searcher : Earlier Search Stopped by a New Search : Searcher-0")));
        } else {
            found.sort();
            expected.sort();
            QCOMPARE(found, expected);
            QStringList pages = catalogPagesFrom(first);
            pages.sort();
            QCOMPARE(pages, (QStringList{"page=1", "page=1", "page=2", "page=2", "page=3", "page=3"}));
        }
        for (int k = 1; k <= s->searchWorks.works().size(); ++k)
            QCOMPARE(s->searchWorks.works().at(k - 1)->number(), k);
        QCOMPARE(SearcherForm(*s).DownLoaded->text(), QString::number(expected.size()));
        QVERIFY(!s->searching());
    }

    // Clear pressed while one download runs and others wait, and while the
    // search still waits for its second page (held by the server): the
    // queue is emptied and the running count reset, so every later download
    // starts, and the search goes on into the cleared list.
    void clearWhileDownloadingThenSearch()
    {
        server.collection.setFault(QStringLiteral("cu-foil"), DownloadFault::Slow);
        server.holdCatalogFromPage = 2;
        QSignalSpy held(&server, &RepositoryServer::catalogHeld);
        auto s = newSearcher(1);
        SearcherForm(*s).Search->click();
        QVERIFY(held.wait(10000));
        QTRY_VERIFY_WITH_TIMEOUT(s->searchWorks.works().size() == 2 && s->service.queued() == 1, 10000);
        QVERIFY(s->searching());
        QCOMPARE(s->service.running(), 1);
        const QPointer<Work> downloading = s->searchWorks.works().first();
        QCOMPARE(downloading->readState(), Work::ReadState::Downloading);
        SearcherForm(*s).ClearRemotes->click();
        QVERIFY(downloading.isNull());
        QVERIFY(s->searchWorks.works().isEmpty());
        QCOMPARE(s->foundList.rowCount(), 0);
        QCOMPARE(s->service.queued(), 0);
        QCOMPARE(s->service.running(), 0);
        QCOMPARE(SearcherForm(*s).Matchs->text(), QStringLiteral("0"));
        QCOMPARE(SearcherForm(*s).DownLoaded->text(), QStringLiteral("0"));

        // The search goes on into the cleared list, and its works download:
        // pages 2 and 3 hold the last four works.
        server.releaseCatalog();
        QVERIFY(waitSettled(*s));
        QCOMPARE(idsOf(s->searchWorks.works()), cuIds().mid(2));
        for (const Work *w : s->searchWorks.works())
            QVERIFY(w->dataOk());
        QCOMPARE(s->searchWorks.works().first()->number(), 1);
        const int rows = int(s->searchWorks.works().size());
        QCOMPARE(s->foundList.rowCount(), rows);
        QCOMPARE(s->foundList.workAt(rows - 1), s->searchWorks.works().last());

        server.collection.setFault(QStringLiteral("cu-foil"), DownloadFault::None);
        QVERIFY(runSearch(*s));
        QCOMPARE(idsOf(s->searchWorks.works()), cuIds());
        QCOMPARE(SearcherForm(*s).DownLoaded->text(), QString::number(cuIds().size()));
    }

    void retryFetchesFailedWork()
    {
        server.collection.setFault(QStringLiteral("cu-50k"), DownloadFault::NotFound);
        auto s = newSearcher();
        QVERIFY(runSearch(*s));
        Work *failed = s->searchWorks.works().at(2);
        QCOMPARE(failed->id(), QStringLiteral("cu-50k"));
        QVERIFY(!failed->dataOk());
        QCOMPARE(failed->readState(), Work::ReadState::NotRead);
        QVERIFY(!failed->isShown() && !failed->showEnabled());
        QCOMPARE(SearcherForm(*s).DownLoaded->text(), QString::number(cuIds().size() - 1));

        server.collection.setFault(QStringLiteral("cu-50k"), DownloadFault::None);
        const qsizetype first = server.requests().size();
        SearcherForm(*s).Retry->click();
        QVERIFY(waitSettled(*s));
        // Only the failed work, under the tag it had.
        QCOMPARE(downloadsFrom(first), QStringList{"cu-50k"});
        QVERIFY(failed->dataOk());
        QCOMPARE(failed->readState(), Work::ReadState::Read);
        QCOMPARE(failed->downloadTag(), QStringLiteral("Searcher-0-2"));
        QVERIFY(failed->isShown() && failed->showEnabled());
        QCOMPARE(SearcherForm(*s).DownLoaded->text(), QString::number(cuIds().size()));
        QCOMPARE(s->service.running(), 0);
    }

    // Retry goes through the queue and its limit: with its one place taken
    // by a slow download, the retried work waits at the end of the queue,
    // and it starts only when a place is free.
    void retryKeepsTheQueueLimit()
    {
        server.collection.setFault(QStringLiteral("cu-foil"), DownloadFault::NotFound);
        server.collection.setFault(QStringLiteral("cu-10k"), DownloadFault::Slow);
        auto s = newSearcher(1);
        const qsizetype first = server.requests().size();
        SearcherForm(*s).Search->click();
        QTRY_VERIFY_WITH_TIMEOUT(s->searchWorks.works().size() >= 2 &&
                                     s->searchWorks.works().at(1)->readState() == Work::ReadState::Downloading,
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!s->searching(), 10000);
        Work *failed = s->searchWorks.works().first();
        QCOMPARE(failed->readState(), Work::ReadState::NotRead);
        const qsizetype waiting = s->service.queued();
        QVERIFY(waiting >= 1);

        server.collection.setFault(QStringLiteral("cu-foil"), DownloadFault::None);
        SearcherForm(*s).Retry->click();
        // Queued behind the others; the slow download is still the only one.
        QCOMPARE(s->service.queued(), waiting + 1);
        QCOMPARE(s->service.running(), 1);
        QVERIFY(s->service.isQueued(failed));
        QCOMPARE(s->searchWorks.works().at(1)->readState(), Work::ReadState::Downloading);
        QVERIFY(waitSettled(*s));
        QVERIFY(failed->dataOk());
        QCOMPARE(failed->downloadTag(), QStringLiteral("Searcher-0-0"));
        QCOMPARE(downloadsFrom(first).last(), QStringLiteral("cu-foil"));
        QCOMPARE(mostOpenDownloadsFrom(first), 1);
    }

    // Show all / hide one / clear shifts act on the found works.
    void listWideActions()
    {
        auto s = newSearcher();
        QVERIFY(runSearch(*s));
        const QList<Work *> works = s->searchWorks.works();
        s->foundList.setAllShown(false);
        QVERIFY(std::none_of(works.cbegin(), works.cend(), [](const Work *w) { return w->isShown(); }));
        s->foundList.setAllShown(true);
        QVERIFY(std::all_of(works.cbegin(), works.cend(), [](const Work *w) { return w->isShown(); }));

        emit s->viewer->hide(works.at(3));
        QVERIFY(!works.at(3)->isShown());
        QCOMPARE(std::count_if(works.cbegin(), works.cend(), [](const Work *w) { return w->isShown(); }),
                 qsizetype(works.size() - 1));
        emit s->viewer->hide(nullptr); // no work: nothing

        works.at(1)->setShiftEv(3.5);
        QCOMPARE(works.at(1)->spectrum().dx, 3.5);
        SearcherForm(*s).ClearEShift->click();
        QCOMPARE(works.at(1)->shiftEv(), 0.0);
        QCOMPARE(works.at(1)->spectrum().dx, 0.0);
        QCOMPARE(cell(works.at(1), WorkColumn::Shift), QStringLiteral("0.0"));
    }

    void droppedFilesBecomeLocalWorks()
    {
        auto s = newSearcher();
        const QString cu = QStringLiteral(KX_SAMPLES_DIR "/cu_foil_k.xmu");
        const QString fe = QStringLiteral(KX_SAMPLES_DIR "/fe3c_k.xdi");
        const QString junk = tmp.filePath(QStringLiteral("junk.dat"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("no spectrum here\n");
        f.close();

        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(cu), QUrl::fromLocalFile(junk),
                      QUrl(QStringLiteral("http://127.0.0.1:9/x.dat")), QUrl::fromLocalFile(fe)});
        // As a drag arrives from a file manager: it enters, then drops.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(SearcherForm(*s).DataDropArea, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(SearcherForm(*s).DataDropArea, &drop);

        // Only the readable files, numbered 1 and 2, in rows 1 and 2 of the
        // local list, in their columns' colours.
        QCOMPARE(s->localWorks.works().size(), 2);
        Work *first = s->localWorks.works().at(0);
        Work *second = s->localWorks.works().at(1);
        QVERIFY(first->isLocal() && second->isLocal());
        QCOMPARE(first->number(), 1);
        QCOMPARE(second->number(), 2);
        QCOMPARE(first->dataFileText(), cu);
        QCOMPARE(second->dataFileText(), fe);
        const WorkListModel &list = s->localList;
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(list.workAt(0), first);
        QCOMPARE(list.workAt(1), second);
        QCOMPARE(list.index(1, 0).data().toString(), QStringLiteral("2"));
        QCOMPARE(list.index(1, 4).data().toString(), QStringLiteral("Fe K"));
        QCOMPARE(list.columnOf(WorkColumn::Edge), 4);
        QCOMPARE(list.columnOf(WorkColumn::Rank), 8);
        QCOMPARE(backgroundOf(list.index(1, 4)), kEvenColumn);
        QCOMPARE(backgroundOf(list.index(1, 8)), kEvenColumn);
        // S is one choice across both lists.
        second->setSingleSelected(true);
        QCOMPARE(s->target.current(), second);

        // Each guessed its edge; the viewer follows the last one.
        QCOMPARE(first->edgeLabel(), QStringLiteral("Cu K"));
        QCOMPARE(second->edgeLabel(), QStringLiteral("Fe K"));
        QCOMPARE(ViewerForm(*s->viewer).Edges->currentText(), QStringLiteral("Fe K"));
        QCOMPARE(s->viewer->collectShown(false), QList<Work *>{second});

        // The row chosen last is the work the normalisation panel shows.
        SearcherForm(*s).LListView->setCurrentIndex(list.index(1, 0));
        QCOMPARE(s->workTools->chosenWork(), second);

        const QPointer<Work> gone = first;
        SearcherForm(*s).ClearLocals->click();
        QVERIFY(!s->workTools->chosenWork());
        QVERIFY(gone.isNull());
        QVERIFY(s->localWorks.works().isEmpty());
        QCOMPARE(s->localList.rowCount(), 0);
        QVERIFY(!s->target.current());
    }

    // Stop with one download stalled and the others queued behind it (Max
    // DLs 1): nothing more starts, the stalled one is aborted, every work
    // that got no data ends grey with "stopped"; Retry queues them again.
    void stopEndsSearchAndDownloads()
    {
        const QStringList ids = cuIds();
        server.collection.setFault(ids.first(), DownloadFault::Stall);
        auto s = newSearcher(1);
        SearcherForm(*s).Search->click();
        QVERIFY(QTest::qWaitFor(
            [&s]() { return s->service.running() == 1 && s->service.queued() > 0 && !s->searching(); }, 20000));
        const qsizetype queued = s->service.queued();
        SearcherForm(*s).Stop->click();
        QVERIFY(QTest::qWaitFor([&s]() { return s->service.idle(); }, 20000));
        QCOMPARE(s->service.queued(), 0);
        QCOMPARE(s->service.running(), 0);
        int stopped = 0;
        for (Work *w : s->searchWorks.works()) {
            QVERIFY(!w->dataOk());
            QCOMPARE(w->readState(), Work::ReadState::NotRead);
            QCOMPARE(w->dataFileText(), QStringLiteral("stopped"));
            QCOMPARE(w->failure(), QStringLiteral("stopped"));
            ++stopped;
        }
        QCOMPARE(stopped, int(queued) + 1);
        QVERIFY(s->statusText().startsWith(QStringLiteral("Stopped : ")));
        QVERIFY(s->statusText().contains(QStringLiteral("%1 queued and 1 running").arg(queued)));

        // Retry: every stopped work downloads again (the first one stalls again).
        server.collection.setFault(ids.first(), DownloadFault::None);
        SearcherForm(*s).Retry->click();
        QVERIFY(waitSettled(*s));
        for (Work *w : s->searchWorks.works())
            QVERIFY2(w->dataOk(), qPrintable(w->id()));
    }

    // Compare without a target says so where the user looks.
    void compareWithoutTargetSaysSo()
    {
        auto s = newSearcher();
        QVERIFY(runSearch(*s));
        SearcherForm(*s).Compare->click();
        QCOMPARE(s->statusText(), QStringLiteral("No spectrum is selected to compare."));
        QVERIFY(s->logArea->text().contains(QLatin1String("No spectrum is selected to compare.")));
    }

    // Clr. E Shift also clears what the shifts produced: similarity and rank.
    void clearEShiftClearsRanks()
    {
        auto s = newSearcher();
        QVERIFY(runSearch(*s));
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_rt01.xmu"))});
        s->localWorks.works().first()->setSingleSelected(true);
        SearcherForm(*s).Compare->click();
        QVERIFY(!s->viewer->ranking.isEmpty());
        SearcherForm(*s).ClearEShift->click();
        QVERIFY(s->viewer->ranking.isEmpty());
        for (Work *w : s->searchWorks.works()) {
            QCOMPARE(cell(w, WorkColumn::Similarity), QString());
            QCOMPARE(cell(w, WorkColumn::Rank), QString());
            QVERIFY(!w->ranked());
            QCOMPARE(w->spectrum().dx, 0.0);
        }
    }

    // The status line follows the search and the downloads.
    void statusLineCounts()
    {
        auto s = newSearcher();
        QVERIFY(runSearch(*s));
        QLabel *progress = nullptr;
        for (QLabel *l : SearcherForm(*s).StatusLine->findChildren<QLabel *>()) {
            if (l->text().startsWith(QLatin1String("Search: ")))
                progress = l;
        }
        QVERIFY(progress);
        const int n = int(s->searchWorks.works().size());
        const int read = int(std::count_if(s->searchWorks.works().cbegin(), s->searchWorks.works().cend(),
                                           [](const Work *w) { return w->dataOk(); }));
        QTRY_COMPARE(
            progress->text(),
            QStringLiteral("Search: done, page 3 of 3, %1 works | Downloads: 0 queued, 0 running, %2 read, %3 failed")
                .arg(n)
                .arg(read)
                .arg(n - read));
    }

    // Dropped files are read by their column labels and normalised with
    // the short-scan fallback unless the configuration asks for the first
    // two columns; an XDI header names the element and edge.
    void droppedFilesReadByLabels_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("readColumns"); // READ_COLUMNS, empty: not set
        QTest::addColumn<QString>("edge");        // the Edge label
        QTest::addColumn<bool>("normalised");
        QTest::newRow("cu metal by mutrans") << "cu_metal_rt.xdi"
                                             << ""
                                             << "Cu K" << true;
        QTest::newRow("pt by ln(i0/itrans)") << "pt_metal_rt.xdi"
                                             << ""
                                             << "Pt L3" << true;
        QTest::newRow("v foil") << "v_foil.xdi"
                                << "labels"
                                << "V K" << true;
        QTest::newRow("two-column file") << "cu.xmu"
                                         << ""
                                         << "Cu K" << true;
        // As specified: column 2 (i0) is read, and the nearest tabulated
        // edge to the one it seems to have names it.
        QTest::newRow("cu metal by its first two") << "cu_metal_rt.xdi"
                                                   << "first-two"
                                                   << "Yb L3" << true;
    }
    void droppedFilesReadByLabels()
    {
        QFETCH(QString, file);
        QFETCH(QString, readColumns);
        QFETCH(QString, edge);
        QFETCH(bool, normalised);
        if (!readColumns.isEmpty())
            config.set(QStringLiteral("READ_COLUMNS"), readColumns, QLatin1Char(' ') + readColumns);
        auto s = newSearcher();
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + file)});
        config.clear();
        QCOMPARE(s->localWorks.works().size(), 1);
        Work *w = s->localWorks.works().first();
        QCOMPARE(w->spectrum().columnRule(),
                 readColumns == QLatin1String("first-two") ? ColumnRule::FirstTwo : ColumnRule::Labels);
        QCOMPARE(w->spectrum().normalisationMode(), NormalisationMode::Adaptive);
        QCOMPARE(w->edgeLabel(), edge);
        QCOMPARE(w->spectrum().normalised, normalised);
    }

    // A spectrum normalised by the short-scan method or in the guarded form
    // says so in its row; NORMALISATION strict gives the standard method
    // alone, fallback the standard method with the short-scan lines, and
    // the default (adaptive) curve needs no guard.
    void unusualNormalisationIsMarked_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("normalisation");
        QTest::addColumn<bool>("shortScan");
        QTest::addColumn<bool>("guarded");
        QTest::newRow("dilute glass, fallback") << "cu_romanglass.xdi"
                                                << "fallback" << true << false;
        QTest::newRow("dilute glass, strict: guarded") << "cu_romanglass.xdi"
                                                       << "strict" << false << true;
        QTest::newRow("foil, fallback: flattened above e0") << "cu.xmu"
                                                            << "fallback" << false << true;
        QTest::newRow("foil, adaptive: no guard") << "cu.xmu"
                                                  << "" << false << false;
        QTest::newRow("plain") << "cu_rt01.xmu"
                               << "" << false << false;
    }
    void unusualNormalisationIsMarked()
    {
        QFETCH(QString, file);
        QFETCH(QString, normalisation);
        QFETCH(bool, shortScan);
        QFETCH(bool, guarded);
        if (!normalisation.isEmpty())
            config.set(QStringLiteral("NORMALISATION"), normalisation, QLatin1Char(' ') + normalisation);
        auto s = newSearcher();
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + file)});
        QCOMPARE(s->localWorks.works().size(), 1);
        Work *w = s->localWorks.works().first();
        const NormalisationMode mode = normalisation.isEmpty() ? NormalisationMode::Adaptive
            : normalisation == QLatin1String("fallback")       ? NormalisationMode::ShortScanFallback
                                                               : NormalisationMode::Standard;
        QCOMPARE(w->spectrum().normalisationMode(), mode);
        QCOMPARE(w->spectrum().normalised && w->spectrum().normalisationMethod() == NormalisationMethod::ShortScan,
                 shortScan);
        QCOMPARE(w->spectrum().isGuarded(), guarded);
        const bool marked = shortScan || guarded;
        const QModelIndex data = s->localList.index(0, s->localList.columnOf(WorkColumn::DataFile));
        const QModelIndex edge = s->localList.index(0, s->localList.columnOf(WorkColumn::Edge));
        QCOMPARE(w->isMarked(), marked);
        QCOMPARE(data.data(Qt::FontRole).value<QFont>().italic(), marked);
        QCOMPARE(edge.data(Qt::FontRole).value<QFont>().italic(), marked);
        const QString tip = data.data(Qt::ToolTipRole).toString();
        QCOMPARE(tip.contains(QLatin1String("short-scan method")), shortScan);
        QCOMPARE(tip.contains(QLatin1String("guarded form (flattened")), guarded);
        QCOMPARE(edge.data(Qt::ToolTipRole).toString() == w->normalisationNote(), marked);
        if (marked)
            QVERIFY(tip.startsWith(w->dataFileText()));
    }

    // Found works normalised in an unusual way show in italics in the table
    // (with the standard method and its short-scan lines, which guard the
    // copper foils).
    void foundWorksMarked()
    {
        config.set(QStringLiteral("NORMALISATION"), QStringLiteral("fallback"), QStringLiteral(" fallback"));
        auto s = newSearcher(); // init() sets the deployment up afresh for the next test
        QVERIFY(runSearch(*s));
        int marked = 0;
        for (Work *w : s->searchWorks.works()) {
            const bool unusual = w->spectrum().normalised &&
                (w->spectrum().isGuarded() || w->spectrum().normalisationMethod() == NormalisationMethod::ShortScan);
            const int row = s->foundList.rowOf(w);
            QCOMPARE(w->isMarked(), unusual);
            QCOMPARE(s->foundList.index(row, 3).data(Qt::FontRole).value<QFont>().italic(), unusual);
            QCOMPARE(s->foundList.index(row, 5).data(Qt::FontRole).value<QFont>().italic(), unusual);
            marked += unusual ? 1 : 0;
        }
        QVERIFY(marked > 0);
    }

    void droppedNonSpectrumIsRefused()
    {
        auto s = newSearcher();
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu.xmu"))});
        QCOMPARE(s->localWorks.works().size(), 1);
        const QString readme = tmp.filePath(QStringLiteral("notes.txt"));
        QFile f(readme);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("# measured at 10 K\n8979.0 1.0\n");
        f.close();
        s->dropped({QUrl::fromLocalFile(readme), QUrl::fromLocalFile(tmp.filePath(QStringLiteral("missing.xmu")))});
        QCOMPARE(s->localWorks.works().size(), 1);
        const QString log = s->logArea->text();
        // The reason is the reader's own.
        const QString why = QStringLiteral("Dropped file not added : %1 : ").arg(readme);
        QVERIFY2(log.contains(why), qPrintable(log));
        QVERIFY(!log.section(why, 1).section(QLatin1Char('\n'), 0, 0).trimmed().isEmpty());
        QVERIFY(log.contains(QLatin1String("missing.xmu : no such file")));
        QVERIFY(s->statusText().contains(QLatin1String("missing.xmu")));
        QCOMPARE(s->localWorks.works().first()->dataFileText(), QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu.xmu"));
    }

    // A real drop of a file whose name has spaces, "#", parentheses and
    // letters beyond ASCII.
    void droppedNameWithSpecialCharacters()
    {
        auto s = newSearcher();
        const QString path = tmp.filePath(QStringLiteral("Cu foil #2 (10 K) \u9285 \u00e9t\u00e9.xmu"));
        QVERIFY(QFile::copy(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu.xmu"), path));
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        QVERIFY(mime.urls().first().toEncoded().contains("%23"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(SearcherForm(*s).DataDropArea, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(SearcherForm(*s).DataDropArea, &drop);
        QCOMPARE(s->localWorks.works().size(), 1);
        QCOMPARE(s->localWorks.works().first()->dataFileText(), path);
        QCOMPARE(s->localWorks.works().first()->edgeLabel(), QStringLiteral("Cu K"));

        // The same file as a file manager's text/uri-list names it, every
        // byte beyond the unreserved ones percent-encoded.
        QMimeData raw;
        raw.setData(QStringLiteral("text/uri-list"), "file://" + QUrl::toPercentEncoding(path, "/") + "\r\n");
        QVERIFY(raw.data(QStringLiteral("text/uri-list")).contains("%20%232%20%2810%20K%29%20%E9%8A%85"));
        QDragEnterEvent enterRaw(QPoint(5, 5), Qt::CopyAction, &raw, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(SearcherForm(*s).DataDropArea, &enterRaw);
        QDropEvent dropRaw(QPointF(5, 5), Qt::CopyAction, &raw, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(SearcherForm(*s).DataDropArea, &dropRaw);
        QCOMPARE(s->localWorks.works().size(), 2);
        QCOMPARE(s->localWorks.works().at(1)->dataFileText(), path);
    }

    // After a search, a drop of another edge joins the viewer's list without
    // taking the chart away from the searched works.
    void dropKeepsSearchedEdge()
    {
        auto s = newSearcher();
        QVERIFY(runSearch(*s));
        QCOMPARE(ViewerForm(*s->viewer).Edges->currentText(), QStringLiteral("Cu K"));
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/pt_metal_rt.xdi"))});
        QCOMPARE(s->localWorks.works().first()->edgeLabel(), QStringLiteral("Pt L3"));
        QCOMPARE(ViewerForm(*s->viewer).Edges->currentText(), QStringLiteral("Cu K"));
        QVERIFY(ViewerForm(*s->viewer).Edges->findText(QStringLiteral("Pt L3")) >= 0);
    }

    // The Compare row's choices reach the viewer, from the configuration at
    // first.
    void compareRowChoices_data()
    {
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<QString>("similarity");
        QTest::addColumn<int>("alignIndex");
        QTest::addColumn<int>("similarityIndex");
        QTest::newRow("defaults") << ""
                                  << "" << 0 << 0;
        QTest::newRow("derivative, centred") << "derivative"
                                             << "centred" << 1 << 1;
        QTest::newRow("spelt centered") << "first-peak"
                                        << "Centered" << 0 << 1;
        QTest::newRow("unknown words") << "wiggle"
                                       << "cosine" << 0 << 0;
    }
    void compareRowChoices()
    {
        QFETCH(QString, alignment);
        QFETCH(QString, similarity);
        QFETCH(int, alignIndex);
        QFETCH(int, similarityIndex);
        if (!alignment.isEmpty())
            config.set(QStringLiteral("ALIGNMENT"), alignment, QLatin1Char(' ') + alignment);
        if (!similarity.isEmpty())
            config.set(QStringLiteral("SIMILARITY"), similarity, QLatin1Char(' ') + similarity);
        auto s = newSearcher();
        config.clear();
        QCOMPARE(SearcherForm(*s).AlignChoice->currentIndex(), alignIndex);
        QCOMPARE(SearcherForm(*s).SimilarityChoice->currentIndex(), similarityIndex);
        QCOMPARE(s->viewer->alignMethod, alignIndex ? AlignMethod::Derivative : AlignMethod::FirstPeak);
        QCOMPARE(s->viewer->similarity, similarityIndex ? SimilarityMetric::Pearson : SimilarityMetric::Angle);
        SearcherForm(*s).AlignChoice->setCurrentIndex(1 - alignIndex);
        SearcherForm(*s).SimilarityChoice->setCurrentIndex(1 - similarityIndex);
        QCOMPARE(s->viewer->alignMethod, alignIndex ? AlignMethod::FirstPeak : AlignMethod::Derivative);
        QCOMPARE(s->viewer->similarity, similarityIndex ? SimilarityMetric::Angle : SimilarityMetric::Pearson);
    }

    // Compare with the centred similarity and the derivative alignment: the
    // target keeps its shift, the angles are those of the centred curves.
    void compareByChosenMethods()
    {
        auto s = newSearcher();
        QVERIFY(runSearch(*s));
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_rt01.xmu"))});
        Work *target = s->localWorks.works().first();
        target->setSingleSelected(true);
        target->setShiftEv(1.5);
        SearcherForm(*s).AlignChoice->setCurrentIndex(1);
        SearcherForm(*s).SimilarityChoice->setCurrentIndex(1);
        SearcherForm(*s).Compare->click();
        QCOMPARE(target->spectrum().dx, 1.5);
        const QList<Work *> shown = s->viewer->collectShown(false);
        QList<XafsSpectrum *> spectra;
        for (Work *w : shown)
            spectra << &w->spectrum();
        const QList<double> grid = comparisonGrid(ViewerForm(*s->viewer).EdgeEeV->text().toDouble(),
                                                  ViewerForm(*s->viewer).BeforeEeV->text().toDouble(),
                                                  ViewerForm(*s->viewer).AfterEeV->text().toDouble());
        const SpectrumComparison centred =
            compareSpectra(spectra, int(shown.indexOf(target)), grid, SimilarityMetric::Pearson);
        QVERIFY(!centred.ranking.isEmpty());
        for (const SpectrumRank &r : centred.ranking)
            QCOMPARE(cell(shown.at(r.position), WorkColumn::Similarity), formatAngle(r.angle));
        bool someShifted = false;
        for (Work *w : s->searchWorks.works())
            someShifted = someShifted || w->spectrum().dx != 0.0;
        QVERIFY(someShifted);
    }

    // A local Cu foil spectrum as target: the found works are ranked, the
    // other foils first, and the top five are selected.
    // What is no spectrum does not become a local work; a comma-separated
    // copy of a spectrum does.
    void droppedFilesThatAreNoSpectrum()
    {
        auto s = newSearcher();
        QTemporaryDir dir;
        const QString binary = dir.filePath(QStringLiteral("picture.png"));
        QFile b(binary);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
        b.close();
        QFile in(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_rt01.xmu"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray csv = "energy,mu\n";
        for (const QByteArray &line : in.readAll().split('\n')) {
            const QByteArrayList items = line.simplified().split(' ');
            if (!line.startsWith('#') && items.size() >= 2)
                csv += items.at(0) + ',' + items.at(1) + '\n';
        }
        const QString csvPath = dir.filePath(QStringLiteral("cu.csv"));
        QFile c(csvPath);
        QVERIFY(c.open(QIODevice::WriteOnly));
        c.write(csv);
        c.close();
        QSignalSpy log(s.get(), &Searcher::log);
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/README.md")), QUrl::fromLocalFile(binary),
                    QUrl::fromLocalFile(csvPath)});
        QCOMPARE(s->localWorks.works().size(), 1);
        // Each refused file is named in the log with the reason.
        QStringList lines;
        for (const QList<QVariant> &args : std::as_const(log))
            lines.append(args.at(0).toString());
        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY2(all.contains(QStringLiteral("README.md : not a table of numbers")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("picture.png : not a table of numbers: binary data")), qPrintable(all));
        QVERIFY(s->localWorks.works().first()->spectrum().normalised);
        QCOMPARE(s->localWorks.works().first()->edgeLabel(), QStringLiteral("Cu K"));
    }

    void compareRanksTheOthers()
    {
        auto s = newSearcher();
        QVERIFY(runSearch(*s));
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_rt01.xmu"))});
        QCOMPARE(s->localWorks.works().size(), 1);
        Work *target = s->localWorks.works().first();
        target->setSingleSelected(true);
        SearcherForm(*s).Compare->click();

        QCOMPARE(cell(target, WorkColumn::Rank), QString());
        QVERIFY(target->ranked());
        // Read by their labels, all of them normalise (the Cu metal file by
        // its mutrans column; by its first two columns it would be its i0,
        // with no edge step) and get a rank.
        QList<Work *> found;
        for (Work *w : s->searchWorks.works()) {
            if (w->spectrum().normalised)
                found.append(w);
            else
                QCOMPARE(w->rank(), 0);
        }
        QCOMPARE(found.size(), s->searchWorks.works().size());
        QList<Work *> byRank(found.size(), nullptr);
        for (Work *w : found) {
            const int rank = w->rank();
            QVERIFY2(rank >= 1 && rank <= found.size(), qPrintable(w->id()));
            QCOMPARE(cell(w, WorkColumn::Rank), QString::number(rank));
            QVERIFY(!byRank.at(rank - 1));
            byRank[rank - 1] = w;
        }
        // Cu metal foils are alike whatever their temperature, and so is the
        // Cu metal file whose absorption is its labelled mutrans column (read
        // by its first two columns, its i0 would rank it last); Cu in glass
        // is not.
        QStringList metals = idsOf(byRank.mid(0, 5));
        metals.sort();
        QCOMPARE(metals, (QStringList{"cu-10k", "cu-150k", "cu-50k", "cu-foil", "cu-metal"}));
        for (int r = 1; r < byRank.size(); ++r)
            QVERIFY(byRank.at(r - 1)->similarityDeg() <= byRank.at(r)->similarityDeg());
        for (int r = 0; r < byRank.size(); ++r)
            QCOMPARE(byRank.at(r)->isMultiSelected(), r < 5);
    }

    // The exported table holds the found works as their rows show them,
    // then the local ones; their normalised spectra are saved by id.
    void exportsOfFoundWorks()
    {
        auto s = newSearcher();
        QVERIFY(runSearch(*s));
        s->dropped({QUrl::fromLocalFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_rt01.xmu"))});
        s->localWorks.works().first()->setSingleSelected(true);
        SearcherForm(*s).Compare->click();

        const QList<WorkRow> rows = s->workRows();
        QCOMPARE(rows.size(), s->searchWorks.works().size() + 1);
        for (qsizetype i = 0; i < s->searchWorks.works().size(); ++i) {
            const Work *w = s->searchWorks.works().at(i);
            const WorkRow &r = rows.at(i);
            QCOMPARE(r.list, QStringLiteral("found"));
            QCOMPARE(r.no, QString::number(i + 1));
            QCOMPARE(r.id, w->id());
            QCOMPARE(r.dataFile, w->dataFileText());
            QCOMPARE(r.metaType, w->metaTypeLabel());
            QCOMPARE(r.edge, w->edgeLabel());
            QCOMPARE(r.similarity, cell(w, WorkColumn::Similarity));
            QCOMPARE(r.rank, cell(w, WorkColumn::Rank));
            QCOMPARE(r.shift, cell(w, WorkColumn::Shift));
            QCOMPARE(r.keyWords, w->keyWords());
            QCOMPARE(r.specimen, w->specimen());
            QVERIFY(!r.date.isEmpty());
        }
        QCOMPARE(rows.last().list, QStringLiteral("local"));
        QCOMPARE(rows.last().id, QString());

        ViewerForm(*s->viewer).ShowOnlyTargetEdge->setChecked(false);
        // Identifiers that name other folders still save inside the chosen
        // one: found works of such ids, holding a spectrum the search read.
        const Work *read = nullptr;
        for (const Work *w : s->searchWorks.works())
            read = !read && w->dataOk() ? w : read;
        QVERIFY(read);
        const QStringList hostile{"../../escape-win", "/abs/path/abs-win", "../sibling", ".."};
        QList<Work *> hostileWorks;
        for (const QString &id : hostile) {
            auto *w = new Work(int(s->searchWorks.size() + hostileWorks.size()) + 1, QJsonObject{{"id", id}});
            w->setReadSpectrum(read->spectrum(), read->dataFileText());
            w->setElementAndEdge(read->aName(), read->hole());
            w->applyEdge(true);
            hostileWorks << w;
        }
        s->searchWorks.addWorks(hostileWorks);
        const QString dir = tmp.filePath(QStringLiteral("saves/in/xdi"));
        const int written = s->saveNormalisedInto(dir);
        QVERIFY(written >= 5);
        const QStringList names = QDir(dir).entryList(QDir::Files);
        QCOMPARE(int(names.size()), written);
        QCOMPARE(QDir(tmp.filePath(QStringLiteral("saves"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"in"});
        QCOMPARE(QDir(tmp.filePath(QStringLiteral("saves/in"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"xdi"});
        QVERIFY(names.contains(QStringLiteral("cu-foil.norm.xdi")));
        QVERIFY(names.contains(QStringLiteral("cu_rt01.xmu.norm.xdi")));
        for (const char *plain : {"escape-win", "abs-win", "sibling"})
            QVERIFY2(names.contains(QLatin1String(plain) + QStringLiteral(".norm.xdi")), qPrintable(names.join(' ')));
    }

    void saveButtonColumns_data()
    {
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QList<int>>("columns"); // of SaveXAFS, SaveMeta, SaveData; -1: not placed
        QTest::addColumn<int>("columnCount");
        QTest::newRow("none") << QStringList() << QList<int>{-1, -1, -1} << 14;
        QTest::newRow("meta alone") << QStringList{"ENABLE_SAVE_META"} << QList<int>{-1, 14, -1} << 15;
        QTest::newRow("mute and data") << QStringList{"ENABLE_SAVE_MUTE", "ENABLE_SAVE_DATA"} << QList<int>{14, -1, 15}
                                       << 16;
        QTest::newRow("all three") << QStringList{"ENABLE_SAVE_META", "ENABLE_SAVE_DATA", "ENABLE_SAVE_MUTE"}
                                   << QList<int>{14, 15, 16} << 17;
    }
    void saveButtonColumns()
    {
        QFETCH(QStringList, enabled);
        QFETCH(QList<int>, columns);
        QFETCH(int, columnCount);
        for (const QString &key : enabled)
            config.set(key, QStringLiteral("1"), QStringLiteral(" 1"));
        auto s = newSearcher();
        auto *w = new Work(1, document(QStringLiteral("cu-foil"), QStringLiteral("Cu K-Edge")));
        s->searchWorks.addWork(w);
        const WorkListModel &list = s->foundList;
        QCOMPARE(list.columnOf(WorkColumn::SaveXafs), columns.at(0));
        QCOMPARE(list.columnOf(WorkColumn::SaveMeta), columns.at(1));
        QCOMPARE(list.columnOf(WorkColumn::SaveData), columns.at(2));
        QCOMPARE(list.columnCount(), columnCount);
        // A save button's cell shows its text; its caption is empty, as the
        // caption row showed no save buttons.
        for (int c : columns) {
            if (c < 0)
                continue;
            QVERIFY(list.index(0, c).data().toString().startsWith(QStringLiteral("Save ")));
            QCOMPARE(list.headerData(c, Qt::Horizontal).toString(), QString());
        }
        if (columns.at(1) >= 0)
            QCOMPARE(backgroundOf(list.index(0, columns.at(1))), columns.at(1) % 2 ? kOddColumn : kEvenColumn);
    }

    // Catalogs that would keep a search going, or give it nothing: the
    // search ends with its line and the in-progress mark goes.
    void searchEnds_data()
    {
        QTest::addColumn<QByteArray>("status"); // empty: nothing listens
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("maxBytes"); // 0: the window's own cap
        QTest::addColumn<int>("pagesAsked");
        QTest::addColumn<QString>("endLine");
        const QByteArray ok("200 OK");
        QTest::newRow("always page 1 of 5")
            << ok << pageReply(1, 5, false) << qint64(0) << 2
            << "Searcher : Search Ended, Reply Page 1 Does Not Advance Past Page 2 : Searcher-0";
        QTest::newRow("no JSON") << ok << QByteArray("<html><body>busy</body></html>") << qint64(0) << 1
                                 << "Searcher : Search Ended, Reply Is No JSON Catalog : Searcher-0";
        QTest::newRow("server error") << QByteArray("500 Internal Server Error") << pageReply(1, 5, false) << qint64(0)
                                      << 1 << "Searcher : Search Ended by Reply Error : Searcher-0";
        QTest::newRow("refused") << QByteArray() << QByteArray() << qint64(0) << 0
                                 << "Searcher : Search Ended by Reply Error : Searcher-0";
        // Valid JSON that would go on to page 2, but too large.
        QTest::newRow("too large") << ok << pageReply(1, 5, false) + QByteArray(5000, ' ') << qint64(1000) << 1
                                   << "Searcher : Catalog Reply Larger Than 1000 Bytes Abandoned : Searcher-0";
        // "docs" an object, not an array: no works, and the log says why.
        QTest::newRow("docs an object")
            << ok << QByteArray(R"({"response":{"docs":{"id":"a"},"pages":{"current_page":1,"total_pages":1}}})")
            << qint64(0) << 1 << "Searcher : Reply Holds No docs Array : Searcher-0";
    }

    // A download that drips is abandoned after the stall timeout and the
    // queue goes on, at one download at a time, through a fresh manager.
    void drippingDownloadDoesNotHoldTheQueue()
    {
        const QStringList ids = cuIds();
        server.collection.setFault(ids.first(), DownloadFault::Drip);
        config.set(QStringLiteral("STALL_TIMEOUT"), QStringLiteral("1"), QStringLiteral(" 1"));
        auto s = newSearcher(1);
        QSignalSpy logs(&s->searchWorks, &Works::log);
        QVERIFY(runSearch(*s));
        QCOMPARE(idsOf(s->searchWorks.works()), ids);
        const Work *bad = s->searchWorks.works().first();
        QVERIFY(!bad->dataOk());
        QCOMPARE(bad->downloadEndReason(), QStringLiteral("stalled: less than 1 KiB in 1 s"));
        for (const Work *w : s->searchWorks.works().mid(1))
            QVERIFY2(w->dataOk(), qPrintable(w->id()));
        QVERIFY(firstArguments(logs).contains(
            QStringLiteral("Work : Reply Abandoned : Searcher-0-0 : stalled: less than 1 KiB in 1 s")));
    }

    // A catalog reply that drips is abandoned after the stall timeout; the
    // next search goes through a fresh network manager and lists works.
    void drippingCatalogEndsTheSearch()
    {
        server.catalogFault = CatalogFault::Drip;
        config.set(QStringLiteral("STALL_TIMEOUT"), QStringLiteral("1"), QStringLiteral(" 1"));
        auto s = newSearcher();
        QSignalSpy logs(s.get(), &Searcher::log);
        SearcherForm(*s).Search->click();
        // The catalog request has taken one manager of the pool.
        QCOMPARE(s->service.pool().size(), 1);
        const bool ended = QTest::qWaitFor([&s]() { return !s->searching(); }, 30000);
        server.catalogFault = CatalogFault::None;
        QVERIFY(ended);
        const QStringList lines = firstArguments(logs);
        QVERIFY2(
            lines.contains(QStringLiteral("Searcher : Reply Abandoned : Searcher-0 : stalled: less than 1 KiB in 1 s")),
            qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.contains(QStringLiteral("Searcher : Search Ended by Reply Error : Searcher-0")));
        QVERIFY(s->searchWorks.works().isEmpty());
        // That manager went bad and is retired, not used again.
        QCOMPARE(s->service.pool().size(), 0);

        QVERIFY(runSearch(*s));
        QCOMPARE(idsOf(s->searchWorks.works()), cuIds());
    }
    void searchEnds()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, maxBytes);
        QFETCH(int, pagesAsked);
        QFETCH(QString, endLine);
        FixedReplyServer fixed;
        fixed.status = status;
        fixed.body = body;
        QString url = refusingUrl();
        if (!status.isEmpty()) {
            QVERIFY(fixed.listen());
            url = fixed.baseUrl();
        }
        configureDeployment(dataPath(), url);
        auto s = newSearcher();
        if (maxBytes > 0)
            s->service.catalogLimits.bodyCap = maxBytes;
        QSignalSpy logs(s.get(), &Searcher::log);
        SearcherForm(*s).Search->click();
        QVERIFY(QTest::qWaitFor([&s]() { return !s->searching(); }, 30000));
        const QStringList lines = firstArguments(logs);
        QVERIFY2(lines.contains(endLine), qPrintable(lines.join(QLatin1Char('\n'))));
        QCOMPARE(int(fixed.targets.size()), pagesAsked);
        for (int i = 0; i < pagesAsked; ++i)
            QVERIFY(fixed.targets.at(i).endsWith(QStringLiteral("&page=%1").arg(i + 1)));
        QVERIFY(s->searchWorks.works().isEmpty());
        QTRY_COMPARE(s->service.pool().liveReplies(), 0);
    }
};

QTEST_MAIN(TestSearcherFlow)
#include "tst_searcher_flow.moc"
