// The loopback repository: catalog queries (all or any phrase, ignoring
// case, key words, specimens and ids), paging, every download fault as a
// client sees it, the request log with the number of downloads open at once,
// ids that try to leave the collection, collection folders and kestix-repo.
#include "repository/server.h"
#include "testsupport/zipbuilder.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

namespace {

// Runs a RepositoryServer on a loopback port inside the test process and checks it through real
// HTTP traffic. A test typically fills the server's collection, calls listen(), sends requests and
// then reads the server's request log. Requests go through Qt's network client where the client's
// view counts, and as handwritten bytes where the exact head matters. Server and client share one
// thread, so waiting must keep the event loop running or no answer would come. The network manager
// is shared by the tests, while a test that needs a server makes its own. The last tests start the
// separate executable instead.
struct Answer
{
    int status = 0;
    // Holds a QNetworkReply::NetworkError as a number; 0 is NoError, which is what a 0 in the
    // tables means.
    int error = 0;
    QByteArray body;
};

// Builds one catalog entry. Apart from the id, each field is an array, even the type with its
// single value.
QJsonObject document(const QString &id, const QStringList &keywords, const QStringList &specimens = {},
                     const QString &type = QStringLiteral("Dataset"))
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("resource_type_tesim"), QJsonArray{type}},
            {QStringLiteral("keyword_tesim"), QJsonArray::fromStringList(keywords)},
            {QStringLiteral("specimen_set_tesim"), QJsonArray::fromStringList(specimens)}};
}

// Keeps the order of the documents, so a comparison with its result checks the order of the hits
// as well as their number.
QStringList idsOf(const QJsonArray &docs)
{
    QStringList out;
    for (const QJsonValue &d : docs)
        out << d.toObject().value(QStringLiteral("id")).toString();
    return out;
}

// Tests call this once to fill the collection and again to get the expected bytes, so they rely on
// two builds being equal byte for byte.
QByteArray smallZip()
{
    ZipBuilder b;
    b.add("meta.json", "{}");
    b.add("a.dat", QByteArray(3000, 'a'));
    return b.build();
}

// A write that takes fewer bytes than given counts as a failure. The QFile closes when the
// function returns, so a reader that opens the path afterwards finds the content flushed.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class TestRepository : public QObject
{
    Q_OBJECT

    QNetworkAccessManager net;

    // Waits at most 20 seconds for the reply to finish and returns whatever it holds by then; a
    // network error ends up in the answer and does not stop the test here.
    Answer get(const QString &url)
    {
        QNetworkReply *reply = net.get(QNetworkRequest(QUrl(url)));
        // finished is emitted once. If it had already gone out, wait() would sit through the whole
        // 20 seconds, hence the isFinished() check. wait() runs the event loop, which the server
        // needs to answer.
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(20000);
        Answer a;
        // Without an HTTP status the attribute is an invalid QVariant and toInt() gives 0.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.error = int(reply->error());
        a.body = reply->readAll();
        // The reply is deleted by the event loop later on, since deleting it directly could pull
        // it away from events still under way.
        reply->deleteLater();
        return a;
    }

    // The raw answer to a hand-written request, up to the end of the connection.
    QByteArray rawRequest(quint16 port, const QByteArray &request)
    {
        // The server runs on this thread: wait with the event loop running.
        QTcpSocket s;
        QByteArray answer;
        // The bytes are gathered as they arrive, while qWaitFor() below runs the event loop.
        connect(&s, &QTcpSocket::readyRead, &s, [&]() { answer += s.readAll(); });
        s.connectToHost(QHostAddress::LocalHost, port);
        // The connection need not stand yet: the socket buffers the bytes and sends them once it
        // is connected.
        s.write(request);
        // The end of the answer is the server closing the connection. A request must therefore ask
        // for "Connection: close" or be one after which the server closes by itself; otherwise the
        // 10 seconds run out.
        const bool ended = QTest::qWaitFor([&]() { return s.state() == QAbstractSocket::UnconnectedState; }, 10000);
        // The last readAll() picks up bytes still buffered at the close. After a timeout a
        // readable text is returned, so that the caller's comparison fails and shows why.
        return ended ? answer + s.readAll() : QByteArray("(the connection did not end)");
    }

    // q goes into the URL as given, so callers pass it percent-encoded. A body that is not JSON
    // yields an empty object, on which the callers' comparisons fail.
    QJsonObject catalog(RepositoryServer &server, const QString &q, int page, const QString &extra = QString())
    {
        // The values go in with one arg() call. With chained calls, a sequence such as %22 inside
        // q could be taken as a place marker for a later value.
        const Answer a = get(server.baseUrl() +
                             QStringLiteral("/catalog.json?utf8=%E2%9C%93&search_field=all_fields&q=%1&page=%2%3")
                                 .arg(q, QString::number(page), extra));
        return QJsonDocument::fromJson(a.body).object().value(QStringLiteral("response")).toObject();
    }

    // The order of these five documents is what the paging tests expect back. cu1 and cu2 write
    // the same edge in different case, Fe3C occurs as a specimen only, and the last document has
    // neither keywords nor specimens, so a phrase can hit it by its id alone.
    void fillCatalog(RepositoryServer &server)
    {
        server.collection.addDocument(document(QStringLiteral("cu1"), {"XAFS", "Cu K-Edge"}, {"Cu foil"}));
        server.collection.addDocument(document(QStringLiteral("cu2"), {"XAFS", "cu k-edge"}, {"CuO"}));
        server.collection.addDocument(document(QStringLiteral("fe1"), {"XAFS", "Fe K-Edge"}, {"Fe3C"}));
        server.collection.addDocument(document(QStringLiteral("col1"), {"XAFS"}, {}, QStringLiteral("Collection")));
        server.collection.addDocument(document(QStringLiteral("special-ID-42"), {}));
    }

private slots:
    void parseCatalogQuery_data()
    {
        QTest::addColumn<QByteArray>("raw");
        QTest::addColumn<QStringList>("phrases");
        QTest::addColumn<bool>("all");
        // %22 is a quote and %2B a literal plus sign. An encoded plus between the phrases asks for
        // all of them.
        QTest::newRow("and") << QByteArray("%22XAFS%22%2B%22Cu%20K-Edge%22") << QStringList{"XAFS", "Cu K-Edge"}
                             << true;
        // A bare + stands for a space in a query string, so these phrases are alternatives and
        // allRequired stays false.
        QTest::newRow("or") << QByteArray("%22XAFS%22+%22Cu%20K-Edge%22") << QStringList{"XAFS", "Cu K-Edge"} << false;
        QTest::newRow("words") << QByteArray("XAFS+foil") << QStringList{"XAFS", "foil"} << false;
        // Between quotes the encoded plus belongs to the phrase and does not join two phrases.
        QTest::newRow("plus inside quotes") << QByteArray("%22a%2Bb%22") << QStringList{"a+b"} << false;
        QTest::newRow("empty") << QByteArray() << QStringList{} << false;
    }
    void parseCatalogQuery()
    {
        QFETCH(QByteArray, raw);
        QFETCH(QStringList, phrases);
        QFETCH(bool, all);
        // The leading :: selects the free function. Without it the name would resolve to this
        // slot, which takes no argument.
        const CatalogQuery q = ::parseCatalogQuery(raw);
        QCOMPARE(q.phrases, phrases);
        QCOMPARE(q.allRequired, all);
    }

    void catalogFilter_data()
    {
        QTest::addColumn<QString>("q");
        QTest::addColumn<QStringList>("ids");
        // cu2 has its keyword as "cu k-edge", so it is found only if case is ignored. fe1 has XAFS
        // but not the edge, so it must stay out.
        QTest::newRow("all phrases, any case") << "%22XAFS%22%2B%22Cu%20K-Edge%22" << QStringList{"cu1", "cu2"};
        QTest::newRow("any phrase") << "%22Cu%20K-Edge%22+%22Fe%20K-Edge%22" << QStringList{"cu1", "cu2", "fe1"};
        QTest::newRow("specimen") << "%22fe3c%22" << QStringList{"fe1"};
        // "id-42" is just a part of "special-ID-42" and differs in case, so the row needs a
        // substring match on the id.
        QTest::newRow("id") << "%22id-42%22" << QStringList{"special-ID-42"};
        // No phrase means no restriction: the entry of type Collection and the one without
        // keywords are listed too.
        QTest::newRow("every document") << "" << QStringList{"cu1", "cu2", "fe1", "col1", "special-ID-42"};
        QTest::newRow("no hit") << "%22zzz%22" << QStringList{};
    }
    void catalogFilter()
    {
        QFETCH(QString, q);
        QFETCH(QStringList, ids);
        RepositoryServer server;
        fillCatalog(server);
        // Port 0 lets the system choose a free port, so no fixed port has to be available. The
        // port is known only after this call, which is why the URL is built later.
        QVERIFY(server.listen(0));
        const QJsonObject r = catalog(server, q, 1);
        QCOMPARE(idsOf(r.value(QStringLiteral("docs")).toArray()), ids);
        const QJsonObject pages = r.value(QStringLiteral("pages")).toObject();
        QCOMPARE(pages.value(QStringLiteral("current_page")).toInt(), 1);
        // Without hits there are 0 pages, yet page 1 is still reported as the current and the last
        // one.
        QCOMPARE(pages.value(QStringLiteral("total_pages")).toInt(), ids.isEmpty() ? 0 : 1);
        QVERIFY(pages.value(QStringLiteral("last_page?")).toBool());
        // The log must hold exactly the one request made here, with its target still
        // percent-encoded and not counted as a download.
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.requests().first().target.startsWith(QStringLiteral("/catalog.json?utf8=")));
        QVERIFY(!server.requests().first().download);
    }

    void catalogPages_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("totalPages");
        QTest::addColumn<bool>("last");
        // Five documents in pages of two make three pages of 2, 2 and 1 documents.
        QTest::newRow("first") << 1 << "" << QStringList{"cu1", "cu2"} << 3 << false;
        QTest::newRow("last") << 3 << "" << QStringList{"special-ID-42"} << 3 << true;
        // A page beyond the end is no error: the list is empty, the number asked for is returned
        // as the current page, and it counts as last.
        QTest::newRow("past the end") << 9 << "" << QStringList{} << 3 << true;
        // per_page in the request takes precedence over the server's page size of 2, so the five
        // documents fit on one page of ten.
        QTest::newRow("per_page") << 1 << "&per_page=10" << QStringList{"cu1", "cu2", "fe1", "col1", "special-ID-42"}
                                  << 1 << true;
    }
    void catalogPages()
    {
        QFETCH(int, page);
        QFETCH(QString, extra);
        QFETCH(QStringList, ids);
        QFETCH(int, totalPages);
        QFETCH(bool, last);
        RepositoryServer server;
        server.pageSize = 2;
        fillCatalog(server);
        QVERIFY(server.listen(0));
        const QJsonObject r = catalog(server, QString(), page, extra);
        QCOMPARE(idsOf(r.value(QStringLiteral("docs")).toArray()), ids);
        const QJsonObject pages = r.value(QStringLiteral("pages")).toObject();
        QCOMPARE(pages.value(QStringLiteral("current_page")).toInt(), page);
        QCOMPARE(pages.value(QStringLiteral("total_pages")).toInt(), totalPages);
        QCOMPARE(pages.value(QStringLiteral("last_page?")).toBool(), last);
    }

    // The pages of one search match the collection once; another query
    // matches it again, and an added document is found by the next request.
    void catalogMatchedOncePerQuery()
    {
        RepositoryServer server;
        server.pageSize = 2;
        fillCatalog(server);
        QVERIFY(server.listen(0));
        QStringList ids;
        for (int page = 1; page <= 3; ++page)
            ids += idsOf(catalog(server, QString(), page).value(QStringLiteral("docs")).toArray());
        QCOMPARE(ids, (QStringList{"cu1", "cu2", "fe1", "col1", "special-ID-42"}));
        // Three pages were fetched, but matching ran once: the later pages came from the stored
        // result.
        QCOMPARE(server.collection.matchRuns(), 1);

        const QString cu = QStringLiteral("%22Cu%20K-Edge%22");
        QCOMPARE(idsOf(catalog(server, cu, 1).value(QStringLiteral("docs")).toArray()), (QStringList{"cu1", "cu2"}));
        QCOMPARE(server.collection.matchRuns(), 2);
        // The empty query is asked again after another one and the count stays at 2, so the result
        // of an earlier query has to be kept beside the latest.
        catalog(server, QString(), 2);
        QCOMPARE(server.collection.matchRuns(), 2);

        // Adding a document must drop the stored results; otherwise the next request would still
        // see two hits.
        server.collection.addDocument(document(QStringLiteral("cu3"), {"Cu K-Edge"}, {"Cu2O"}));
        // cu3 is now the third hit, and with two documents a page it stands alone on page 2.
        // Without a new match that page would be empty.
        QCOMPARE(idsOf(catalog(server, cu, 2).value(QStringLiteral("docs")).toArray()), QStringList{"cu3"});
        QCOMPARE(server.collection.matchRuns(), 3);
    }

    // Each fault as the client's network layer sees it.
    void downloadFaults_data()
    {
        // The enum passes through the table as an int and is cast back in the test.
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("body"); // "zip", "half", "html", "empty", "partial"
        QTest::newRow("none") << int(DownloadFault::None) << 200 << 0 << "zip";
        QTest::newRow("500") << int(DownloadFault::ServerError) << 500 << int(QNetworkReply::InternalServerError)
                             << "html";
        QTest::newRow("404") << int(DownloadFault::NotFound) << 404 << int(QNetworkReply::ContentNotFoundError)
                             << "html";
        QTest::newRow("not a zip") << int(DownloadFault::NotZip) << 200 << 0 << "html";
        // Status and network layer report success here, so a client can tell the cut archive only
        // by its content.
        QTest::newRow("cut") << int(DownloadFault::CutZip) << 200 << 0 << "half";
        // The status line arrives before the connection breaks, so the client sees 200 together
        // with a network error.
        QTest::newRow("reset") << int(DownloadFault::Reset) << 200 << int(QNetworkReply::RemoteHostClosedError)
                               << "partial";
        QTest::newRow("slow") << int(DownloadFault::Slow) << 200 << 0 << "zip";
        QTest::newRow("empty") << int(DownloadFault::Empty) << 200 << 0 << "empty";
        // The network layer joins the chunks again, so the body must equal the plain archive.
        QTest::newRow("chunked") << int(DownloadFault::Chunked) << 200 << 0 << "zip";
    }
    void downloadFaults()
    {
        QFETCH(int, fault);
        QFETCH(int, status);
        QFETCH(int, error);
        QFETCH(QString, body);
        RepositoryServer server;
        // Keeps the row with the slow download short.
        server.slowDurationMs = 200;
        const QByteArray zip = smallZip();
        server.collection.setArchive(QStringLiteral("w"), zip);
        server.collection.setFault(QStringLiteral("w"), DownloadFault(fault));
        QVERIFY(server.listen(0));
        const Answer a = get(server.baseUrl() + QStringLiteral("/download_all/w.zip"));
        QCOMPARE(a.status, status);
        QCOMPARE(a.error, error);
        // The words in the body column choose the check. The final branch is "partial": where the
        // break falls is not fixed, so being shorter than the archive is the whole demand.
        if (body == QLatin1String("zip"))
            QCOMPARE(a.body, zip);
        else if (body == QLatin1String("half"))
            QCOMPARE(a.body, zip.left(zip.size() / 2));
        else if (body == QLatin1String("html"))
            QVERIFY(a.body.startsWith("<!DOCTYPE html>"));
        else if (body == QLatin1String("empty"))
            QVERIFY(a.body.isEmpty());
        else
            QVERIFY(a.body.size() < zip.size());
        QCOMPARE(server.requests().size(), 1);
        QVERIFY(server.requests().first().download);
        QCOMPARE(server.requests().first().id, QStringLiteral("w"));
        QCOMPARE(server.requests().first().status, status);
        // The client can be done before the server has noticed the end of the download, so the
        // count is polled with the event loop running.
        QTRY_COMPARE(server.openDownloads(), 0);
    }

    // The faults that show a client headers it must bound and redirects it
    // must check, as they go over the wire.
    void headerAndRedirectFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<int>("fillerLines");
        QTest::addColumn<int>("fillerValueBytes");
        QTest::addColumn<QByteArray>("location"); // %1: the server's address; empty: none
        QTest::addColumn<bool>("zip");
        // A thousand lines with values of one byte: the number of lines is what is large here.
        QTest::newRow("many headers") << int(DownloadFault::ManyHeaders) << QString() << QByteArray("HTTP/1.1 200 OK")
                                      << 1000 << 1 << QByteArray() << true;
        // Sixty values of 2048 bytes make 122880 bytes of header values: few lines, but a large
        // block.
        QTest::newRow("huge headers") << int(DownloadFault::HugeHeaders) << QString() << QByteArray("HTTP/1.1 200 OK")
                                      << 60 << 2048 << QByteArray() << true;
        QTest::newRow("redirect") << int(DownloadFault::Redirect) << QString() << QByteArray("HTTP/1.1 302 Found") << 0
                                  << 0 << QByteArray("http%1/download_all/w.zip?redirected") << false;
        // The query that the redirect adds makes the same fault deliver the archive, so a client
        // that follows it arrives after one step and does not loop.
        QTest::newRow("redirected request") << int(DownloadFault::Redirect) << "?redirected"
                                            << QByteArray("HTTP/1.1 200 OK") << 0 << 0 << QByteArray() << true;
        QTest::newRow("redirect, other scheme")
            << int(DownloadFault::RedirectScheme) << QString() << QByteArray("HTTP/1.1 302 Found") << 0 << 0
            << QByteArray("https%1/download_all/w.zip?redirected") << false;
        // This address contains no %1, so the replacement in the test leaves it as it is.
        QTest::newRow("redirect to a file")
            << int(DownloadFault::RedirectFile) << QString() << QByteArray("HTTP/1.1 302 Found") << 0 << 0
            << QByteArray("file:///etc/passwd") << false;
    }
    void headerAndRedirectFaults()
    {
        QFETCH(int, fault);
        QFETCH(QString, query);
        QFETCH(QByteArray, statusLine);
        QFETCH(int, fillerLines);
        QFETCH(int, fillerValueBytes);
        QFETCH(QByteArray, location);
        QFETCH(bool, zip);
        RepositoryServer server;
        server.collection.setArchive(QStringLiteral("w"), smallZip());
        server.collection.setFault(QStringLiteral("w"), DownloadFault(fault));
        QVERIFY(server.listen(0));
        // Sent by hand, so the network client neither follows the redirect nor parses the header
        // lines before they are checked.
        const QByteArray answer = rawRequest(server.port(),
                                             "GET /download_all/w.zip" + query.toLatin1() +
                                                 " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const qsizetype headEnd = answer.indexOf("\r\n\r\n");
        QVERIFY2(headEnd > 0, answer.left(200).constData());
        // Splitting at \n leaves the \r at the end of a line, hence the trimmed() calls below.
        const QList<QByteArray> lines = answer.left(headEnd).split('\n');
        QCOMPARE(lines.first().trimmed(), statusLine);
        int filler = 0;
        QByteArray gotLocation;
        for (const QByteArray &l : lines) {
            if (l.startsWith("X-Filler-")) {
                ++filler;
                // Line length minus the position of the separator minus its two characters leaves
                // the value's length. A line such as "X-Filler-7: x" has 13 characters with the
                // separator at 10, and 13 - 10 - 2 is 1.
                QCOMPARE(l.trimmed().size() - l.indexOf(": ") - 2, fillerValueBytes);
            } else if (l.startsWith("Location: ")) {
                // "Location: " is 10 characters long.
                gotLocation = l.mid(10).trimmed();
            }
        }
        QCOMPARE(filler, fillerLines);
        // mid(4) cuts "http" off the server's address and leaves "://" with host and port, so the
        // row's own http or https comes in front. An empty location stays empty, which also proves
        // that no such header was sent.
        QCOMPARE(gotLocation, QByteArray(location).replace("%1", server.baseUrl().mid(4).toLatin1()));
        if (zip)
            QCOMPARE(answer.mid(headEnd + 4), smallZip());
    }

    // A header block without end: filler lines keep coming, no blank line.
    void endlessHeaders()
    {
        RepositoryServer server;
        server.collection.setArchive(QStringLiteral("w"), smallZip());
        server.collection.setFault(QStringLiteral("w"), DownloadFault::EndlessHeaders);
        QVERIFY(server.listen(0));
        // rawRequest() waits for the connection to end, which this answer is not expected to do,
        // so the test reads from a socket of its own and stops by size.
        QTcpSocket s;
        QByteArray answer;
        connect(&s, &QTcpSocket::readyRead, &s, [&]() { answer += s.readAll(); });
        s.connectToHost(QHostAddress::LocalHost, server.port());
        s.write("GET /download_all/w.zip HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(QTest::qWaitFor([&]() { return answer.size() > 512 * 1024; }, 20000));
        QVERIFY(answer.startsWith("HTTP/1.1 200 OK\r\n"));
        // More than 524288 bytes have arrived by now, still without the blank line that would
        // close the header block.
        QVERIFY(!answer.contains("\r\n\r\n"));
        QVERIFY(answer.count("\r\nX-Filler-") > 5000);
        // The client is the one to break off; the server must notice it and no longer count the
        // download as open.
        s.abort();
        QTRY_COMPARE(server.openDownloads(), 0);
    }

    // A dripping answer declares its whole length, then sends a byte each
    // interval: it cannot end before that many intervals.
    void drip_data()
    {
        QTest::addColumn<bool>("catalog");
        QTest::newRow("download") << false;
        QTest::newRow("catalog page") << true;
    }
    void drip()
    {
        QFETCH(bool, catalog);
        RepositoryServer server;
        server.dripIntervalMs = 5;
        // The collection takes any bytes as an archive. Ten bytes have nine gaps between them, so
        // at 5 ms each the answer takes at least 45 ms.
        const QByteArray body = "0123456789";
        server.collection.setArchive(QStringLiteral("w"), body);
        server.collection.setFault(QStringLiteral("w"), DownloadFault::Drip);
        if (catalog)
            server.catalogFault = CatalogFault::Drip;
        QVERIFY(server.listen(0));
        QElapsedTimer clock;
        clock.start();
        const Answer a =
            get(server.baseUrl() +
                (catalog ? QStringLiteral("/catalog.json?q=x&page=1") : QStringLiteral("/download_all/w.zip")));
        QCOMPARE(a.status, 200);
        if (catalog) {
            QVERIFY(QJsonDocument::fromJson(a.body).isObject());
            // The size of the page is not known beforehand, so the lower bound comes from the body
            // received: its bytes less one, times the interval.
            QVERIFY(clock.elapsed() >= qint64(a.body.size() - 1) * server.dripIntervalMs);
        } else {
            QCOMPARE(a.body, body);
            QVERIFY(clock.elapsed() >= 9 * server.dripIntervalMs);
        }
    }

    void faultNames()
    {
        const QList<QPair<QString, DownloadFault>> names{{"drip", DownloadFault::Drip},
                                                         {"endless-headers", DownloadFault::EndlessHeaders},
                                                         {"many-headers", DownloadFault::ManyHeaders},
                                                         {"huge-headers", DownloadFault::HugeHeaders},
                                                         {"redirect", DownloadFault::Redirect},
                                                         {"redirect-scheme", DownloadFault::RedirectScheme},
                                                         {"redirect-file", DownloadFault::RedirectFile}};
        for (const auto &n : names) {
            // Starting from None, which no row expects, exposes a lookup that reports success
            // without setting the fault.
            DownloadFault f = DownloadFault::None;
            QVERIFY2(faultFromName(n.first, f), qPrintable(n.first));
            QCOMPARE(f, n.second);
        }
        CatalogFault c = CatalogFault::None;
        QVERIFY(catalogFaultFromName(QStringLiteral("drip"), c));
        QCOMPARE(c, CatalogFault::Drip);
    }

    // The log counts downloads open at once: three slow ones overlap.
    void openDownloadsAreCounted()
    {
        RepositoryServer server;
        // Two seconds leave ample time for the three requests to be open together.
        server.slowDurationMs = 2000;
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
            server.collection.setArchive(id, smallZip());
            server.collection.setFault(id, DownloadFault::Slow);
        }
        QVERIFY(server.listen(0));
        // The spy has to exist before the requests go out, or an early close would go uncounted
        // and the wait for three would fail.
        QSignalSpy closed(&server, &RepositoryServer::downloadClosed);
        QList<QNetworkReply *> replies;
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
            replies << net.get(
                QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/download_all/%1.zip").arg(id))));
        // The longer limit replaces the macro's default of five seconds, which the slow answers
        // could come close to on a busy machine.
        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 3, 20000);
        for (QNetworkReply *r : replies) {
            QTRY_VERIFY(r->isFinished());
            QCOMPARE(r->readAll(), smallZip());
            r->deleteLater();
        }
        QCOMPARE(server.maxOpenDownloads(), 3);
        QCOMPARE(server.openDownloads(), 0);
        QList<int> open;
        for (const RequestRecord &r : server.requests()) {
            open << r.openDownloads;
            QVERIFY(r.time.isValid());
            QVERIFY(r.target.startsWith(QStringLiteral("/download_all/")));
        }
        // Each record holds the count at the moment of its request, itself included, so three
        // overlapping downloads read 1, 2, 3. If they ran one after another, each would read 1.
        QCOMPARE(open, (QList<int>{1, 2, 3}));
    }

    // A requested id is only looked up: it never reaches a file outside the
    // collection's works folder, links in it are not followed.
    void collectionFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QJsonArray docs{document(QStringLiteral("a"), {"XAFS"}), document(QStringLiteral("b"), {"XAFS"})};
        QVERIFY(writeFile(dir.filePath(QStringLiteral("catalog.json")), QJsonDocument(docs).toJson()));
        // Maps an id to the name of a fault. b also has a proper archive in the works folder, so
        // its 500 can come only from this entry.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("faults.json")), R"({"b": "500"})"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("works")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("works/a.zip")), smallZip()));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("works/b.zip")), smallZip()));
        // This file really exists outside the works folder. The 404 answers below thus mean that
        // it is out of reach, not that there is nothing to find.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("secret.zip")), "secret"));
        QVERIFY(
            QFile::link(dir.filePath(QStringLiteral("secret.zip")), dir.filePath(QStringLiteral("works/link.zip"))));

        RepositoryServer server;
        QString error;
        QVERIFY2(server.collection.loadFolder(dir.path(), &error), qPrintable(error));
        QCOMPARE(server.collection.documents().size(), 2);
        QVERIFY(server.listen(0));
        const QString base = server.baseUrl() + QStringLiteral("/download_all/");
        QCOMPARE(get(base + QStringLiteral("a.zip")).body, smallZip());
        QCOMPARE(get(base + QStringLiteral("b.zip")).status, 500);
        QCOMPARE(get(base + QStringLiteral("link.zip")).status, 404);
        // %2F is an encoded slash. Decoded and joined to the works folder, the id would lead to
        // the secret file one level up.
        QCOMPARE(get(base + QStringLiteral("..%2Fsecret.zip")).status, 404);
        // The file exists under this path in the collection folder, but a slash inside the id must
        // not work as a folder separator.
        QCOMPARE(get(base + QStringLiteral("works%2Fa.zip")).status, 404);
        // A raw target with a dot segment is not one segment either.
        const QByteArray raw = rawRequest(
            server.port(), "GET /download_all/../secret.zip HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QVERIFY2(raw.startsWith("HTTP/1.1 404 "), raw.constData());
    }

    // Catalog pages and archives carry an ETag and a Last-Modified; a
    // request naming them is answered 304 without a body while they hold,
    // the tag deciding when both are named. The archive's file was last
    // written on 2026-12-01 10:00:00 UTC, so its Last-Modified is that date.
    void validators_data()
    {
        QTest::addColumn<QString>("path");       // %1: the archive's id
        QTest::addColumn<QByteArray>("headers"); // %TAG%: the first answer's ETag
        QTest::addColumn<bool>("validators");
        QTest::addColumn<QByteArray>("statusLine");
        const QString zip = QStringLiteral("/download_all/a.zip");
        const QString page = QStringLiteral("/catalog.json?q=XAFS&page=1");
        // The same moment as the file time that validators() sets, so it can serve as the exact
        // match.
        const QByteArray date = "Tue, 01 Dec 2026 10:00:00 GMT";
        QTest::newRow("archive, no condition") << zip << QByteArray() << true << QByteArray("HTTP/1.1 200 OK");
        QTest::newRow("archive, its tag")
            << zip << QByteArray("If-None-Match: %TAG%") << true << QByteArray("HTTP/1.1 304 Not Modified");
        // If-None-Match may list several tags, and the W/ prefix does not matter in this
        // comparison, so the second entry matches.
        QTest::newRow("archive, weak form of its tag")
            << zip << QByteArray("If-None-Match: \"x\", W/%TAG%") << true << QByteArray("HTTP/1.1 304 Not Modified");
        QTest::newRow("archive, any tag")
            << zip << QByteArray("If-None-Match: *") << true << QByteArray("HTTP/1.1 304 Not Modified");
        QTest::newRow("archive, another tag")
            << zip << QByteArray("If-None-Match: \"0123\"") << true << QByteArray("HTTP/1.1 200 OK");
        QTest::newRow("archive, its date")
            << zip << "If-Modified-Since: " + date << true << QByteArray("HTTP/1.1 304 Not Modified");
        // Nothing has changed since a date after the last write either, so any date from the file
        // time onwards gives 304.
        QTest::newRow("archive, a later date") << zip << QByteArray("If-Modified-Since: Wed, 02 Dec 2026 00:00:00 GMT")
                                               << true << QByteArray("HTTP/1.1 304 Not Modified");
        // One second before the file time, the smallest step an HTTP date can express, and the
        // archive counts as changed.
        QTest::newRow("archive, an earlier date")
            << zip << QByteArray("If-Modified-Since: Tue, 01 Dec 2026 09:59:59 GMT") << true
            << QByteArray("HTTP/1.1 200 OK");
        // A date that cannot be read is ignored and the request is answered in full.
        QTest::newRow("archive, a date that is none")
            << zip << QByteArray("If-Modified-Since: yesterday") << true << QByteArray("HTTP/1.1 200 OK");
        // The date alone would give 304; the tag does not match and takes precedence, so the
        // archive is sent.
        QTest::newRow("archive, another tag and its date")
            << zip << "If-None-Match: \"0123\"\r\nIf-Modified-Since: " + date << true << QByteArray("HTTP/1.1 200 OK");
        QTest::newRow("catalog page, its tag")
            << page << QByteArray("If-None-Match: %TAG%") << true << QByteArray("HTTP/1.1 304 Not Modified");
        QTest::newRow("catalog page, another tag")
            << page << QByteArray("If-None-Match: \"0123\"") << true << QByteArray("HTTP/1.1 200 OK");
        // With validators switched off there is no tag to insert, and the condition must not
        // shorten the answer.
        QTest::newRow("without validators, its tag")
            << zip << QByteArray("If-None-Match: %TAG%") << false << QByteArray("HTTP/1.1 200 OK");
    }
    void validators()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, headers);
        QFETCH(bool, validators);
        QFETCH(QByteArray, statusLine);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("catalog.json")),
                          QJsonDocument(QJsonArray{document(QStringLiteral("a"), {"XAFS"})}).toJson()));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("works")));
        const QString zipPath = dir.filePath(QStringLiteral("works/a.zip"));
        QVERIFY(writeFile(zipPath, smallZip()));
        {
            // The time is set after the content is written, since writing would move it again.
            // ReadWrite keeps the content, where WriteOnly would empty the file, and the block
            // closes the file before the server loads the folder.
            QFile f(zipPath);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime(QDate(2026, 12, 1), QTime(10, 0), QTimeZone::utc()),
                                  QFileDevice::FileModificationTime));
        }
        RepositoryServer server;
        server.sendValidators = validators;
        QString error;
        QVERIFY2(server.collection.loadFolder(dir.path(), &error), qPrintable(error));
        QVERIFY(server.listen(0));
        // Puts the extra header line, if there is one, between Host and Connection. An empty one
        // adds nothing, as a stray line break would end the head early.
        const auto ask = [&](const QByteArray &extra) {
            return rawRequest(server.port(),
                              "GET " + path.toLatin1() + " HTTP/1.1\r\nHost: x\r\n" +
                                  (extra.isEmpty() ? QByteArray() : extra + "\r\n") + "Connection: close\r\n\r\n");
        };
        // Looks at the head only, so text in the body cannot match. The result is empty when the
        // header is absent, which the checks below use as "not sent".
        const auto header = [](const QByteArray &answer, const QByteArray &name) {
            for (const QByteArray &line : answer.left(answer.indexOf("\r\n\r\n")).split('\n'))
                if (line.startsWith(name + ": "))
                    return line.mid(name.size() + 2).trimmed();
            return QByteArray();
        };
        const QByteArray first = ask(QByteArray());
        const QByteArray tag = header(first, "ETag");
        QCOMPARE(tag.isEmpty(), !validators);
        // The date is checked for the archive alone, because its file time is the one fixed above.
        if (validators && path.contains(QLatin1String("download")))
            QCOMPARE(header(first, "Last-Modified"), QByteArray("Tue, 01 Dec 2026 10:00:00 GMT"));
        // Without a tag a quoted "none" takes its place, so the header stays well formed and the
        // request still counts as conditional.
        const QByteArray answer = ask(QByteArray(headers).replace("%TAG%", tag.isEmpty() ? "\"none\"" : tag));
        QCOMPARE(answer.left(answer.indexOf("\r\n")), statusLine);
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        if (statusLine.contains("304")) {
            QVERIFY(body.isEmpty());
            QCOMPARE(header(answer, "ETag"), tag); // a 304 names what it confirms
            QCOMPARE(header(answer, "Content-Length"), QByteArray());
        } else {
            // A full answer must carry the same body as the unconditional one.
            QCOMPARE(body, first.mid(first.indexOf("\r\n\r\n") + 4));
        }
        // The flag tells that a condition was sent, not that it held: it is also expected for an
        // unreadable date and for a tag that does not match.
        QCOMPARE(server.requests().last().conditional, !headers.isEmpty());
        QCOMPARE(server.requests().last().bodyBytes, qint64(body.size()));
    }

    // A changed archive gets another tag: the old one no longer holds.
    void changedArchiveIsSentAgain()
    {
        RepositoryServer server;
        server.collection.setArchive(QStringLiteral("w"), smallZip());
        QVERIFY(server.listen(0));
        const QByteArray first =
            rawRequest(server.port(), "GET /download_all/w.zip HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        const qsizetype at = first.indexOf("ETag: ");
        QVERIFY(at > 0);
        // Skips the 6 characters of "ETag: " and takes the rest of that line. The quotes belong to
        // the tag and go back with it unchanged.
        const QByteArray tag = first.mid(at + 6, first.indexOf("\r\n", at) - at - 6);
        ZipBuilder b;
        b.add("a.dat", QByteArray(3000, 'b'));
        // Replaces the archive under the same id while the server is running, so a tag computed
        // earlier must not be used again.
        server.collection.setArchive(QStringLiteral("w"), b.build());
        const QByteArray again = rawRequest(server.port(),
                                            "GET /download_all/w.zip HTTP/1.1\r\nHost: x\r\nIf-None-Match: " + tag +
                                                "\r\nConnection: close\r\n\r\n");
        QVERIFY2(again.startsWith("HTTP/1.1 200 OK"), again.left(80).constData());
        // The new content is sent in full. build() runs a second time on the same builder and must
        // give the same bytes.
        QVERIFY(again.endsWith(b.build()));
    }

    void collectionFolderErrors_data()
    {
        QTest::addColumn<QByteArray>("catalog");
        QTest::addColumn<QByteArray>("faults");
        QTest::addColumn<QString>("message");
        // A null byte array means the file is not created at all.
        QTest::newRow("no catalog") << QByteArray() << QByteArray() << "cannot open";
        QTest::newRow("not JSON") << QByteArray("[{") << QByteArray() << "no JSON document";
        QTest::newRow("not an array") << QByteArray("{}") << QByteArray() << "no array";
        // The catalog is a valid empty array, so the name in the fault file is the only thing that
        // can make loading fail.
        QTest::newRow("unknown fault") << QByteArray("[]") << QByteArray(R"({"a": "boom"})") << "unknown fault";
    }
    void collectionFolderErrors()
    {
        QFETCH(QByteArray, catalog);
        QFETCH(QByteArray, faults);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // isNull(), not isEmpty(): an empty file and no file are different cases.
        if (!catalog.isNull())
            QVERIFY(writeFile(dir.filePath(QStringLiteral("catalog.json")), catalog));
        if (!faults.isNull())
            QVERIFY(writeFile(dir.filePath(QStringLiteral("faults.json")), faults));
        RepositoryCollection c;
        QString error;
        QVERIFY(!c.loadFolder(dir.path(), &error));
        QVERIFY2(error.contains(message), qPrintable(error));
        // A failed load leaves no documents behind, not even when the catalog was read before the
        // fault file was refused.
        QVERIFY(c.documents().isEmpty());
    }

    void badRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::newRow("POST") << QByteArray("POST /catalog.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                              << QByteArray("HTTP/1.1 405 ");
        // This request does not ask for the connection to be closed, so the server has to close it
        // after the 400 for rawRequest() to return.
        QTest::newRow("garbage") << QByteArray("hello\r\n\r\n") << QByteArray("HTTP/1.1 400 ");
        QTest::newRow("unknown page") << QByteArray("GET /admin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                                      << QByteArray("HTTP/1.1 404 ");
        // 20005 bytes without any line end: the head is never completed, so the server has to
        // answer on length alone and then close.
        QTest::newRow("head too long") << QByteArray("GET /") + QByteArray(20000, 'a') << QByteArray("HTTP/1.1 431 ");
    }
    void badRequests()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        RepositoryServer server;
        QVERIFY(server.listen(0));
        const QByteArray answer = rawRequest(server.port(), request);
        QVERIFY2(answer.startsWith(statusLine), answer.left(80).constData());
    }

    // Two requests on one connection are both answered.
    void keepAlive()
    {
        RepositoryServer server;
        fillCatalog(server);
        QVERIFY(server.listen(0));
        // Both requests go out in one write, so the second may already wait in the server's buffer
        // while the first is answered. Only the second asks for the close, which ends
        // rawRequest().
        const QByteArray answer =
            rawRequest(server.port(),
                       "GET /catalog.json?q=%22fe1%22 HTTP/1.1\r\nHost: x\r\n\r\n"
                       "GET /catalog.json?q=%22cu1%22 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QCOMPARE(answer.count("HTTP/1.1 200 OK"), 2);
        QCOMPARE(server.requests().size(), 2);
    }

    void executable()
    {
        QTemporaryDir dir;
        const QJsonArray docs{document(QStringLiteral("a"), {"XAFS", "Cu K-Edge"})};
        QVERIFY(writeFile(dir.filePath(QStringLiteral("catalog.json")), QJsonDocument(docs).toJson()));
        QProcess repo;
        // With port 0 the program chooses a free port, and the test learns it from the program's
        // output.
        repo.start(QStringLiteral(KX_REPO_PATH), {QStringLiteral("--port"), QStringLiteral("0"), dir.path()});
        QVERIFY(repo.waitForStarted());
        QByteArray out;
        // The closing \n is part of the pattern: output arrives in pieces, and without it a port
        // cut off after its first digits would match.
        const QRegularExpression listening(QStringLiteral("at (http://127\\.0\\.0\\.1:\\d+)\n"));
        QRegularExpressionMatch m;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                // The output is collected across calls, because a line may be split between two
                // reads.
                out += repo.readAllStandardOutput();
                m = listening.match(QString::fromUtf8(out));
                return m.hasMatch();
            },
            10000));
        QVERIFY(out.contains("(1 documents)"));
        const Answer a = get(m.captured(1) + QStringLiteral("/catalog.json?q=%22cu%20k-edge%22&page=1"));
        QCOMPARE(a.status, 200);
        QCOMPARE(
            idsOf(
                QJsonDocument::fromJson(a.body).object()[QStringLiteral("response")][QStringLiteral("docs")].toArray()),
            QStringList{"a"});
        // The log line may come after the client has its answer, so it is awaited as well. A
        // catalog page is not a download, so the open downloads stay at 0, and the body size must
        // equal the bytes received.
        QVERIFY(QTest::qWaitFor(
            [&]() {
                out += repo.readAllStandardOutput();
                return out.contains("\t200\tGET /catalog.json?q=%22cu%20k-edge%22&page=1\topen downloads 0\tbody " +
                                    QByteArray::number(a.body.size()) + " bytes\n");
            },
            10000));
        // The program serves until it is stopped. Waiting for its end keeps the QProcess from
        // being destroyed while it still runs.
        repo.kill();
        repo.waitForFinished();
    }

    void executableRefuses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Exit code 2 stands for arguments the program does not accept, 1 for a collection it
        // cannot load.
        QTest::newRow("bad port") << QStringList{"--port", "x"} << 2 << "--port needs a number";
        QTest::newRow("two folders") << QStringList{"a", "b"} << 2 << "unexpected argument 'b'";
        QTest::newRow("no collection") << QStringList{"--port", "0", "/nonexistent-collection"} << 1 << "cannot open";
    }
    void executableRefuses()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QProcess repo;
        repo.start(QStringLiteral(KX_REPO_PATH), args);
        // With wrong arguments the program must end by itself; one that started serving would run
        // into this limit.
        QVERIFY(repo.waitForFinished(10000));
        QCOMPARE(repo.exitCode(), exitCode);
        QVERIFY(QString::fromUtf8(repo.readAllStandardError()).contains(message));
    }
};

// Sockets and processes need an event loop but no windows, so a QCoreApplication is enough and the
// tests run without a display.
QTEST_GUILESS_MAIN(TestRepository)
#include "tst_repository.moc"
