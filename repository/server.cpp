/*
 * Answers HTTP/1.x GET requests on the loopback address with catalog pages and work archives,
 * well-formed or broken in the way a configured fault asks. The server accepts sockets and gives
 * each one a connection object, which buffers input, parses one head at a time and queues an
 * answer. `busy` holds back further requests until that answer has left; flushed() then ends the
 * download and keeps, closes or aborts the connection. Slow bodies are fed by a timer, endless
 * headers by the socket's bytesWritten signal. The request log and the count of open downloads
 * live in the server and are updated by the connections.
 */
#include "repository/server.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QLocale>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <climits>

namespace {

// A request head longer than this is refused.
constexpr qsizetype kMaxHeadBytes = 16 * 1024;
// A slow download is sent in this many pieces.
constexpr int kSlowPieces = 20;
// Piece size of chunked transfer coding.
constexpr qsizetype kChunkBytes = 16 * 1024;
// Upper bound for a client's per_page; larger values are cut down to it, not refused.
constexpr int kMaxPageSize = 1000;
// Header faults: endless header lines go out in batches of about this many
// bytes whenever the client has taken the last; "many" and "huge" header
// blocks.
constexpr qsizetype kHeaderBatchBytes = 64 * 1024;
// "Many" is a matter of count, with one byte of filler per line; "huge" is one of size: 60 lines
// of 2048 bytes make 122880 bytes of filler.
constexpr int kManyHeaderLines = 1000;
constexpr int kHugeHeaderLines = 60;
constexpr qsizetype kHugeHeaderValueBytes = 2048;
// The query a redirected download is asked with; it is answered with the archive.
const QByteArray kRedirectedQuery = QByteArrayLiteral("redirected");

const QByteArray kDownloadPrefix = QByteArrayLiteral("/download_all/");
const QByteArray kZipSuffix = QByteArrayLiteral(".zip");

// A status missing here still gives a valid status line, with the word "Status" as its phrase. Add
// a case when a new status is answered.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QByteArrayLiteral("OK");
    case 302:
        return QByteArrayLiteral("Found");
    case 304:
        return QByteArrayLiteral("Not Modified");
    case 400:
        return QByteArrayLiteral("Bad Request");
    case 404:
        return QByteArrayLiteral("Not Found");
    case 405:
        return QByteArrayLiteral("Method Not Allowed");
    case 431:
        return QByteArrayLiteral("Request Header Fields Too Large");
    case 500:
        return QByteArrayLiteral("Internal Server Error");
    default:
        return QByteArrayLiteral("Status");
    }
}

// `text` goes into the markup as it is, without escaping, so it must be plain text that holds no
// markup characters.
QByteArray htmlPage(int status, const QByteArray &text)
{
    const QByteArray title = QByteArray::number(status) + ' ' + reasonPhrase(status);
    return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head>\n<body><h1>" + title + "</h1>\n<p>" +
        text + "</p></body></html>\n";
}

// The raw value of parameter `key` in a query string, or a null array.
QByteArray queryValue(const QByteArray &query, const QByteArray &key)
{
    // The first match wins. For "q=a&page" the key "page" gives an empty but non-null value, while
    // "size" gives a null one. Nothing is percent-decoded here; that is left to the caller.
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        if (name == key)
            return eq < 0 ? QByteArray("") : pair.mid(eq + 1);
    }
    return QByteArray();
}

int queryInt(const QByteArray &query, const QByteArray &key, int fallback)
{
    QByteArray raw = queryValue(query, key);
    // Done before percent-decoding, so that only a literal '+' turns into a space and an encoded
    // one (%2B) survives as a plus sign.
    raw.replace('+', ' ');
    bool ok = false;
    // A missing parameter arrives as an empty array, which toInt refuses, so it takes the fallback
    // just as "abc" does. Numbers too large for an int take it too.
    const int v = QByteArray::fromPercentEncoding(raw).trimmed().toInt(&ok);
    return ok ? v : fallback;
}

// Whether a download with this fault sends (part of) the work's archive; the
// others are answered without reading it.
bool sendsArchive(DownloadFault fault)
{
    // Has no default label, so that a compiler can warn when a new fault is left out. A fault
    // listed as true is answered 404 for an unknown work; one listed as false plays out for any
    // id.
    switch (fault) {
    case DownloadFault::None:
    case DownloadFault::CutZip:
    case DownloadFault::Reset:
    case DownloadFault::Slow:
    case DownloadFault::Stall:
    case DownloadFault::Chunked:
    case DownloadFault::Drip:
    case DownloadFault::ManyHeaders:
    case DownloadFault::HugeHeaders:
        return true;
    case DownloadFault::ServerError:
    case DownloadFault::NotFound:
    case DownloadFault::NotZip:
    case DownloadFault::Empty:
    case DownloadFault::EndlessHeaders:
    case DownloadFault::Redirect:
    case DownloadFault::RedirectScheme:
    case DownloadFault::RedirectFile:
        return false;
    }
    return false;
}

// `count` header lines "X-Filler-N: " with `valueBytes` of filler each.
QByteArray fillerHeaders(int first, int count, qsizetype valueBytes)
{
    QByteArray lines;
    for (int i = first; i < first + count; ++i)
        lines += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(valueBytes, 'x') + "\r\n";
    return lines;
}

// The entity tag of a body: a strong tag from its content, so that it changes
// whenever the body does.
QByteArray entityTag(const QByteArray &body)
{
    // The quotes are part of the tag: they are sent in the ETag line and compared again in
    // tagListMatches. Twenty hex digits are the first 80 bits of the hash.
    return '"' + QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex().left(20) + '"';
}

// An HTTP date (RFC 9110 IMF-fixdate), always in English and GMT.
QByteArray httpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")).toLatin1() + " GMT";
}

// An IMF-fixdate read back; invalid when `text` is none.
QDateTime fromHttpDate(const QByteArray &text)
{
    QByteArray t = text.trimmed();
    // The suffix is checked and cut off by hand, because the pattern below covers only the date
    // and time. An empty header ends here too, as an invalid time.
    if (!t.endsWith(" GMT"))
        return QDateTime();
    t.chop(4);
    QDateTime d = QLocale::c().toDateTime(QString::fromLatin1(t), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
    // The text was read as local time. This keeps the clock reading and only changes the zone it
    // belongs to, so 12:00:00 stays 12:00:00, now in UTC.
    d.setTimeZone(QTimeZone::utc());
    return d;
}

// Whether the tag list of an If-None-Match header names `tag` (or is "*");
// weak tags compare by their opaque part.
bool tagListMatches(const QByteArray &list, const QByteArray &tag)
{
    // Cutting at commas is enough to find this server's own tags, which hold only hex digits
    // between their quotes.
    for (QByteArray item : list.split(',')) {
        item = item.trimmed();
        if (item.startsWith("W/"))
            item = item.mid(2);
        if (item == "*" || item == tag)
            return true;
    }
    return false;
}

} // namespace

// One client connection: reads requests one after another and answers each,
// keeping the connection open between answers unless the client or a fault
// ends it.
class RepoConnection : public QObject
{
public:
    RepoConnection(RepositoryServer *server, QTcpSocket *socket);
    // Deleting a connection in the middle of an answer must still lower the server's count of open
    // downloads. After a normal end this does nothing.
    ~RepoConnection() override { endDownload(); }

private:
    void readRequests();
    void handle(const QByteArray &head);
    void answerCatalog(const QByteArray &query);

public:
    // Answers the catalog request held by holdCatalogFromPage.
    void answerHeldCatalog() { answerCatalog(heldQuery); }

private:
    void answerDownload(const QByteArray &segment, const QByteArray &query);
    // Answers with `body` and its validators, or with 304 Not Modified when
    // the request's conditions say the client holds it already.
    void respondValidated(const QByteArray &type, const QByteArray &body, const QDateTime &modified);
    // Expects the header values that handle() stored for the current request; `tag` must carry its
    // quotes.
    bool notModified(const QByteArray &tag, const QDateTime &modified) const;
    // The ETag and Last-Modified header lines of `body` (none without validators).
    QByteArray validatorHeaders(const QByteArray &body, const QDateTime &modified) const;
    void redirect(const QByteArray &location);
    // Sends the next batch of endless header lines.
    void pumpHeaders();
    // Sends a head with the whole length of `body`, then the body one byte
    // per drip interval.
    void drip(const QByteArray &type, const QByteArray &body);

    void writeHead(int status, const QByteArray &type, qint64 length, bool chunked = false,
                   const QByteArray &extraHeaders = QByteArray());
    void respond(int status, const QByteArray &type, const QByteArray &body);
    // An HTML page whose title is the status and whose text is `text`.
    void respondPage(int status, const QByteArray &text);
    // The answer is queued: once it has left, end it as `after` says.
    enum class After { KeepOpen, Close, Reset };
    // Call this once the last byte of the answer is queued, not before: an empty write buffer is
    // taken to mean that the answer is complete.
    void finishWhenFlushed(After after);
    // The whole answer is queued: once it has left, keep the connection for
    // the next request or close it, as keepAlive says.
    void finishAnswer();
    void flushed();
    void trickle();

    void startDownload(const QString &id);
    void endDownload();
    void record(int status, qint64 bodyBytes = 0);

    RepositoryServer *server;
    QTcpSocket *socket;
    // Bytes received but not yet parsed. It may hold the start of a head or several whole requests
    // sent in a row.
    QByteArray input;
    bool busy = false; // an answer is still going out
    bool keepAlive = true;
    // Set by finishWhenFlushed and cleared by flushed(). While it is false, an empty write buffer
    // means nothing, as between two pieces of a trickled body.
    bool flushPending = false;
    After after = After::KeepOpen;
    bool downloadOpen = false;
    QString downloadId;
    QString method;
    QString target;
    QTimer trickleTimer;
    // What is still to be sent of a body that goes out by timer; trickle() takes it from the
    // front.
    QByteArray trickleRest;
    qsizetype tricklePiece = 1;
    bool pumping = false; // endless header lines are going out
    int pumpedLines = 0;
    // The query of a held catalog request, kept so that the whole answer can be worked out anew on
    // release.
    QByteArray heldQuery;
    QByteArray ifNoneMatch;     // the request's If-None-Match, raw
    QByteArray ifModifiedSince; // the request's If-Modified-Since, raw
    bool conditional = false;   // the request carried either
};

RepoConnection::RepoConnection(RepositoryServer *server, QTcpSocket *socket)
    : QObject(server), server(server), socket(socket)
{
    // The connection owns the socket and the server owns the connection, so deleting the
    // connection also removes the socket.
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, &RepoConnection::readRequests);
    // This signal drives both kinds of waiting: it asks for more endless headers when the buffer
    // runs low, and it ends an answer when the buffer is empty.
    connect(socket, &QTcpSocket::bytesWritten, this, [this]() {
        if (pumping && this->socket->bytesToWrite() < kHeaderBatchBytes)
            pumpHeaders();
        if (flushPending && this->socket->bytesToWrite() == 0)
            flushed();
    });
    // The client has gone, perhaps in mid-answer. Timer and pump stop first so that nothing more
    // is written, and the download ends now instead of when the delayed deletion runs.
    // deleteLater() is needed because the socket, a child of this object, is still emitting the
    // signal.
    connect(socket, &QTcpSocket::disconnected, this, [this]() {
        trickleTimer.stop();
        pumping = false;
        endDownload();
        deleteLater();
    });
    connect(&trickleTimer, &QTimer::timeout, this, &RepoConnection::trickle);
    // Bytes may have arrived before readyRead was connected, and no new signal would come for
    // them.
    readRequests();
}

void RepoConnection::readRequests()
{
    input += socket->readAll();
    // Answers go out one at a time and in order. With two requests in one packet, the first sets
    // `busy`, the loop stops, and the second waits in `input` until flushed() calls this method
    // again.
    while (!busy && socket->state() == QAbstractSocket::ConnectedState) {
        const qsizetype end = input.indexOf("\r\n\r\n");
        // No blank line yet, so the head is unfinished: wait for more bytes unless too many have
        // piled up. An endless head cannot be skipped to find the next request, which is why the
        // connection is closed after the 431.
        if (end < 0) {
            if (input.size() > kMaxHeadBytes) {
                keepAlive = false;
                respondPage(431, "The request head is too long.");
            }
            return;
        }
        const QByteArray head = input.left(end);
        // The four extra bytes are the blank line that ends the head. The request is taken out of
        // the buffer before it is handled.
        input.remove(0, end + 4);
        handle(head);
    }
}

void RepoConnection::handle(const QByteArray &head)
{
    // Splitting at '\n' leaves a '\r' on each line, which the trimming below removes.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // value() gives an empty array for a part that is missing, so a broken request line can be
    // recorded and is refused further down.
    method = QString::fromLatin1(requestLine.value(0));
    target = QString::fromLatin1(requestLine.value(1));
    const QByteArray version = requestLine.value(2);
    // The default of the protocol version, which a Connection header may overrule: HTTP/1.0 with
    // "keep-alive" stays open, HTTP/1.1 with "close" does not.
    keepAlive = version == "HTTP/1.1";
    bool hasBody = false;
    // One object serves many requests, so the conditions of the last one must not carry over.
    ifNoneMatch.clear();
    ifModifiedSince.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        // Lowered for comparing keywords only. The two conditional headers are cut from `line`
        // again further down, because entity tags and dates depend on their case.
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "connection")
            keepAlive = value.contains("keep-alive") || (keepAlive && !value.contains("close"));
        else if ((name == "content-length" && value.toLongLong() > 0) || name == "transfer-encoding")
            hasBody = true;
        else if (name == "if-none-match")
            ifNoneMatch = line.mid(colon + 1).trimmed();
        else if (name == "if-modified-since")
            ifModifiedSince = line.mid(colon + 1).trimmed();
    }
    conditional = !ifNoneMatch.isEmpty() || !ifModifiedSince.isEmpty();

    // A body is never read, so its bytes would be taken for the next request. That is why the
    // connection is closed after this answer, while the 405 below may leave it open.
    if (requestLine.size() != 3 || !version.startsWith("HTTP/1.") || !target.startsWith(QLatin1Char('/')) || hasBody) {
        keepAlive = false;
        respondPage(400, "Only plain GET requests are answered.");
        return;
    }
    if (method != QLatin1String("GET")) {
        respondPage(405, "Only GET is answered.");
        return;
    }
    const QByteArray raw = requestLine.at(1);
    const qsizetype q = raw.indexOf('?');
    const QByteArray path = q < 0 ? raw : raw.left(q);
    const QByteArray query = q < 0 ? QByteArray() : raw.mid(q + 1);
    // The prefix ends in '/' and the suffix starts with '.', so the two cannot overlap and the
    // length below is never negative. "/download_all/42.zip" has 20 characters: from 14 on, 20 -
    // 14 - 4 = 2 are taken, giving "42".
    if (path == "/catalog.json")
        answerCatalog(query);
    else if (path.startsWith(kDownloadPrefix) && path.endsWith(kZipSuffix))
        answerDownload(path.mid(kDownloadPrefix.size(), path.size() - kDownloadPrefix.size() - kZipSuffix.size()),
                       query);
    else
        respondPage(404, "No such page.");
}

// Runs a second time for a held request, when answerHeldCatalog passes the stored query in again.
void RepoConnection::answerCatalog(const QByteArray &query)
{
    const QList<QJsonObject> hits = server->collection.search(parseCatalogQuery(queryValue(query, "q")));
    // Unreadable numbers fall back to the default, while readable ones are forced into range:
    // per_page=0 gives 1 and page=-3 gives page 1.
    const int perPage = std::clamp(queryInt(query, "per_page", server->pageSize), 1, kMaxPageSize);
    const int page = std::max(1, queryInt(query, "page", 1));
    // Nothing is written or recorded yet. `busy` keeps later requests waiting, and the connection
    // is put on the list before the signal, so that a receiver may call releaseCatalog() right
    // away and find it there.
    if (server->holdCatalogFromPage > 0 && page >= server->holdCatalogFromPage) {
        busy = true;
        heldQuery = query;
        server->m_heldCatalog.append(this);
        emit server->catalogHeld();
        return;
    }
    const int total = int(hits.size());
    // Rounded up: 23 hits at 10 a page give (23 + 9) / 10 = 3 pages. No hits give 0 pages, and
    // page 1 then counts as the last.
    int totalPages = (total + perPage - 1) / perPage;
    int shownPage = page;
    switch (server->catalogFault) {
    case CatalogFault::NotJson:
        respondPage(200, "The search is down for maintenance.");
        return;
    case CatalogFault::ServerError:
        respondPage(500, "The search failed.");
        return;
    // The numbers say page 1 of 5 whatever was asked for, so next_page is 2 each time and a client
    // that trusts it never arrives.
    case CatalogFault::StuckPage:
        shownPage = 1;
        totalPages = 5;
        break;
    // One page more than was asked for: page 7 reports 8 in total and 8 as the next. The test
    // keeps page + 1 from overflowing an int.
    case CatalogFault::EndlessPages:
        totalPages = page < INT_MAX ? page + 1 : page;
        break;
    case CatalogFault::None:
    case CatalogFault::Drip:
        break;
    }

    QJsonArray docs;
    // Computed in 64 bits, because a huge page number times perPage overflows an int. Page 3 at 10
    // a page starts at index 20; with 23 hits the loop adds 20 to 22, and a page beyond the end
    // gets an empty list.
    const qint64 first = qint64(page - 1) * perPage;
    for (qint64 i = first; i < std::min<qint64>(first + perPage, total); ++i)
        docs.append(hits.at(qsizetype(i)));
    QJsonObject pages;
    pages.insert(QStringLiteral("current_page"), shownPage);
    // A default QJsonValue is null, which marks that there is no page in that direction.
    pages.insert(QStringLiteral("next_page"), shownPage < totalPages ? QJsonValue(shownPage + 1) : QJsonValue());
    pages.insert(QStringLiteral("prev_page"), shownPage > 1 ? QJsonValue(shownPage - 1) : QJsonValue());
    pages.insert(QStringLiteral("total_pages"), totalPages);
    pages.insert(QStringLiteral("limit_value"), perPage);
    pages.insert(QStringLiteral("offset_value"), double(first));
    pages.insert(QStringLiteral("total_count"), total);
    pages.insert(QStringLiteral("first_page?"), shownPage == 1);
    pages.insert(QStringLiteral("last_page?"), shownPage >= totalPages);
    QJsonObject response;
    response.insert(QStringLiteral("docs"), docs);
    response.insert(QStringLiteral("pages"), pages);
    QJsonObject top;
    top.insert(QStringLiteral("response"), response);
    // The dripped page carries no validators and is sent in full even to a conditional request.
    if (server->catalogFault == CatalogFault::Drip) {
        drip("application/json; charset=utf-8", QJsonDocument(top).toJson(QJsonDocument::Compact));
        return;
    }
    respondValidated("application/json; charset=utf-8", QJsonDocument(top).toJson(QJsonDocument::Compact),
                     server->collection.catalogModified());
}

QByteArray RepoConnection::validatorHeaders(const QByteArray &body, const QDateTime &modified) const
{
    if (!server->sendValidators)
        return QByteArray();
    return "ETag: " + entityTag(body) + "\r\nLast-Modified: " + httpDate(modified) + "\r\n";
}

bool RepoConnection::notModified(const QByteArray &tag, const QDateTime &modified) const
{
    if (!server->sendValidators)
        return false;
    // A tag list decides alone when there is one (RFC 9110, 13.2.2).
    if (!ifNoneMatch.isEmpty())
        return tagListMatches(ifNoneMatch, tag);
    // Reached only without a tag list. A missing or unreadable date is invalid and leads to the
    // full answer. Whole seconds are compared because an HTTP date has no fractions: a file
    // changed at 12:00:00.700 is announced as 12:00:00 and must still match that.
    const QDateTime since = fromHttpDate(ifModifiedSince);
    return since.isValid() && modified.isValid() && modified.toSecsSinceEpoch() <= since.toSecsSinceEpoch();
}

void RepoConnection::respondValidated(const QByteArray &type, const QByteArray &body, const QDateTime &modified)
{
    if (!server->sendValidators) {
        respond(200, type, body);
        return;
    }
    const QByteArray tag = entityTag(body);
    const QByteArray validators = validatorHeaders(body, modified);
    // The validators go along with the 304 as well as with the full answer. A negative length
    // makes writeHead leave out Content-Length, and the empty type leaves out Content-Type.
    if (notModified(tag, modified)) {
        // No body and no length: a 304 never has one.
        writeHead(304, QByteArray(), -2, false, validators);
        finishAnswer();
        return;
    }
    writeHead(200, type, body.size(), false, validators);
    socket->write(body);
    finishAnswer();
}

void RepoConnection::answerDownload(const QByteArray &segment, const QByteArray &query)
{
    // The id is one path segment; it is only ever looked up, never used as a path.
    const QString id = QString::fromUtf8(QByteArray::fromPercentEncoding(segment));
    // Comes before the checks, so that refused downloads are recorded with their id and counted as
    // open until their answer has left.
    startDownload(id);
    if (segment.contains('/')) {
        respondPage(404, "No such work.");
        return;
    }
    // The second request of a redirect gets the archive.
    const DownloadFault fault = query == kRedirectedQuery ? DownloadFault::None : server->collection.fault(id);
    QByteArray zip;
    // Fills `zip` for the cases that use it. In the others it stays empty.
    if (sendsArchive(fault) && !server->collection.archive(id, zip)) {
        respondPage(404, "No such work.");
        return;
    }
    const QByteArray type = "application/zip";
    switch (fault) {
    case DownloadFault::ServerError:
        respondPage(500, "The download could not be prepared.");
        return;
    case DownloadFault::NotFound:
        respondPage(404, "No such work.");
        return;
    case DownloadFault::NotZip:
        respondPage(200, "Please sign in to download this work.");
        return;
    case DownloadFault::Empty:
        respond(200, type, QByteArray());
        return;
    case DownloadFault::None:
        respondValidated(type, zip, server->collection.archiveModified(id));
        return;
    // Content-Length is that of the cut body, so the transfer looks complete and only the archive
    // is damaged. The Reset case instead announces the full size and breaks off half way.
    case DownloadFault::CutZip:
        respond(200, type, zip.left(zip.size() / 2));
        return;
    case DownloadFault::Reset:
        keepAlive = false;
        writeHead(200, type, zip.size());
        socket->write(zip.left(zip.size() / 2));
        finishWhenFlushed(After::Reset);
        return;
    case DownloadFault::Stall:
        // A quarter of the body, then silence until the client gives up.
        writeHead(200, type, zip.size());
        socket->write(zip.left(zip.size() / 4));
        return;
    case DownloadFault::Slow: {
        // A slow link: a 304 is short and goes at once, a body trickles.
        const QByteArray validators = validatorHeaders(zip, server->collection.archiveModified(id));
        if (notModified(entityTag(zip), server->collection.archiveModified(id))) {
            writeHead(304, QByteArray(), -2, false, validators);
            finishAnswer();
            return;
        }
        writeHead(200, type, zip.size(), false, validators);
        trickleRest = zip;
        // Rounded up, so at most 20 pieces are needed: 1050 bytes give pieces of 53, with 43 left
        // for the last. At 3000 ms the timer sends one every 150 ms.
        tricklePiece = std::max<qsizetype>(1, (zip.size() + kSlowPieces - 1) / kSlowPieces);
        trickleTimer.start(std::max(1, server->slowDurationMs / kSlowPieces));
        return;
    }
    case DownloadFault::Drip:
        drip(type, zip);
        return;
    case DownloadFault::EndlessHeaders:
        // writeHead is not used, because it would end the head with a blank line. Its other two
        // duties, setting `busy` and recording the request, are therefore done here.
        busy = true;
        record(200);
        socket->write("HTTP/1.1 200 OK\r\nServer: kestix-repo\r\nContent-Type: application/zip\r\n");
        pumping = true;
        pumpHeaders();
        return;
    case DownloadFault::ManyHeaders:
        writeHead(200, type, zip.size(), false, fillerHeaders(0, kManyHeaderLines, 1));
        socket->write(zip);
        finishAnswer();
        return;
    case DownloadFault::HugeHeaders:
        writeHead(200, type, zip.size(), false, fillerHeaders(0, kHugeHeaderLines, kHugeHeaderValueBytes));
        socket->write(zip);
        finishAnswer();
        return;
    case DownloadFault::Redirect:
    case DownloadFault::RedirectScheme: {
        QString base = server->baseUrl();
        if (fault == DownloadFault::RedirectScheme) {
            // Only the scheme is swapped, with host and port kept: mid(5) drops "http:" and mid(6)
            // drops "https:", leaving the part from "//" on.
            base = base.startsWith(QLatin1String("https:")) ? QStringLiteral("http:") + base.mid(6)
                                                            : QStringLiteral("https:") + base.mid(5);
        }
        // The raw segment is used, not the decoded id, so its percent-encoding stays valid in the
        // new address.
        redirect(base.toLatin1() + kDownloadPrefix + segment + kZipSuffix + '?' + kRedirectedQuery);
        return;
    }
    case DownloadFault::RedirectFile:
        redirect("file:///etc/passwd");
        return;
    case DownloadFault::Chunked:
        // The length is not announced; each chunk is preceded by its size in hex. 40000 bytes go
        // out as chunks of 4000, 4000 and 1c40, and the chunk of size 0 after the loop marks the
        // end.
        writeHead(200, type, -1, true);
        for (qsizetype at = 0; at < zip.size(); at += kChunkBytes) {
            const QByteArray piece = zip.mid(at, kChunkBytes);
            socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
        }
        socket->write("0\r\n\r\n");
        finishAnswer();
        return;
    }
}

void RepoConnection::redirect(const QByteArray &location)
{
    const QByteArray page = htmlPage(302, "The work has moved.");
    writeHead(302, "text/html; charset=utf-8", page.size(), false, "Location: " + location + "\r\n");
    socket->write(page);
    finishAnswer();
}

// Adds about 64 KiB and returns; the bytesWritten handler calls again once less than that is
// waiting, so memory stays bounded however long the client reads. The numbering runs on, so no
// header name repeats from batch to batch. With 48 bytes of filler a line is about 64 bytes long,
// and the first 1024 lines make 65450 bytes.
void RepoConnection::pumpHeaders()
{
    if (!pumping || socket->state() != QAbstractSocket::ConnectedState)
        return;
    const int lines = int(kHeaderBatchBytes / 64);
    socket->write(fillerHeaders(pumpedLines, lines, 48));
    pumpedLines += lines;
}

void RepoConnection::drip(const QByteArray &type, const QByteArray &body)
{
    writeHead(200, type, body.size());
    trickleRest = body;
    tricklePiece = 1;
    // QTimer would fire without pause at 0, so the interval is at least 1 ms. A body of 500 bytes
    // takes 500 intervals.
    trickleTimer.start(std::max(1, server->dripIntervalMs));
}

// Sends the next piece for both the slow and the dripped download. The last piece may be shorter,
// and only after it is the answer declared complete.
void RepoConnection::trickle()
{
    socket->write(trickleRest.left(tricklePiece));
    trickleRest.remove(0, tricklePiece);
    if (trickleRest.isEmpty()) {
        trickleTimer.stop();
        finishAnswer();
    }
}

// Starts an answer: from here on `busy` blocks the next request until flushed() clears it.
// `extraHeaders` must consist of whole lines, each ending in "\r\n", since the closing blank line
// follows soon after.
void RepoConnection::writeHead(int status, const QByteArray &type, qint64 length, bool chunked,
                               const QByteArray &extraHeaders)
{
    busy = true;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Server: kestix-repo\r\n";
    if (!type.isEmpty())
        head += "Content-Type: " + type + "\r\n";
    if (chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (length >= 0)
        head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (status == 405)
        head += "Allow: GET\r\n";
    head += extraHeaders;
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    // Recorded when the head is queued, not when the body has left, and with the announced length.
    // Chunked answers and 304s come with a negative length and are recorded as 0 bytes.
    record(status, std::max<qint64>(0, length));
}

void RepoConnection::respond(int status, const QByteArray &type, const QByteArray &body)
{
    writeHead(status, type, body.size());
    socket->write(body);
    finishAnswer();
}

void RepoConnection::respondPage(int status, const QByteArray &text)
{
    respond(status, "text/html; charset=utf-8", htmlPage(status, text));
}

void RepoConnection::finishAnswer()
{
    finishWhenFlushed(keepAlive ? After::KeepOpen : After::Close);
}

void RepoConnection::finishWhenFlushed(After a)
{
    after = a;
    flushPending = true;
    // If the buffer is empty already, no further bytesWritten signal would come to end the answer.
    if (socket->bytesToWrite() == 0)
        flushed();
}

void RepoConnection::flushed()
{
    flushPending = false;
    // Ends the download before another request is read, so that the next one does not find this
    // one still open.
    endDownload();
    switch (after) {
    case After::Reset:
        // Drops the connection without an orderly close. As in the Close case, `busy` stays set,
        // so input that is still buffered is not answered.
        socket->abort();
        return;
    case After::Close:
        socket->disconnectFromHost();
        return;
    case After::KeepOpen:
        // The next read goes through the event loop instead of a direct call, because this may run
        // inside a socket signal or inside readRequests itself. The timer is tied to this object
        // and does not fire once it is deleted.
        busy = false;
        // Requests that arrived while this answer went out.
        QTimer::singleShot(0, this, &RepoConnection::readRequests);
        return;
    }
}

void RepoConnection::startDownload(const QString &id)
{
    endDownload();
    downloadOpen = true;
    downloadId = id;
    server->downloadOpened();
}

// May be called more than once for one download: by flushed(), on disconnect and by the
// destructor. The flag is cleared first, so the server counts the end only once.
void RepoConnection::endDownload()
{
    if (!downloadOpen)
        return;
    downloadOpen = false;
    server->downloadEnded(downloadId);
}

void RepoConnection::record(int status, qint64 bodyBytes)
{
    RequestRecord r;
    r.bodyBytes = bodyBytes;
    r.conditional = conditional;
    r.method = method;
    r.target = target;
    r.status = status;
    r.download = downloadOpen;
    r.id = downloadOpen ? downloadId : QString();
    // Includes the download being answered, since startDownload has already raised the count.
    r.openDownloads = server->openDownloads();
    server->record(r);
}

RepositoryServer::RepositoryServer(QObject *parent) : QObject(parent)
{ }

// The connections must go while this object is still whole, because their destructors call back
// into downloadEnded. Left to QObject's own clean-up of children, that call would come after the
// members are gone.
RepositoryServer::~RepositoryServer()
{
    close();
}

void RepositoryServer::releaseCatalog()
{
    // Must be cleared first: the held requests go through answerCatalog again and would otherwise
    // be held a second time.
    holdCatalogFromPage = 0;
    // The list is emptied before the loop, so nothing that happens while answering can change what
    // is being walked. A connection deleted in the meantime has left a null pointer and is
    // skipped.
    const QList<QPointer<QObject>> held = std::exchange(m_heldCatalog, {});
    for (const QPointer<QObject> &c : held) {
        if (c)
            static_cast<RepoConnection *>(c.data())->answerHeldCatalog();
    }
}

// Takes effect with the next listen(), which chooses the kind of listener; one that is already
// running stays as it is.
void RepositoryServer::setTlsConfiguration(const QSslConfiguration &configuration)
{
    m_tls = configuration;
    m_useTls = true;
}

bool RepositoryServer::listen(quint16 port)
{
    // Calling this again is allowed: the old listener and its connections end before a new one
    // takes their place.
    close();
    if (m_useTls) {
        auto tls = std::make_unique<QSslServer>();
        tls->setSslConfiguration(m_tls);
        m_listener = std::move(tls);
    } else {
        m_listener = std::make_unique<QTcpServer>();
    }
    // This signal comes when a connection is ready to be taken. With QSslServer that is after the
    // TLS handshake, so a connection object never sees an unencrypted socket.
    connect(m_listener.get(), &QTcpServer::pendingConnectionAvailable, this, &RepositoryServer::acceptConnections);
    m_clock.start();
    return m_listener->listen(QHostAddress::LocalHost, port);
}

void RepositoryServer::close()
{
    // Stops listening before the connections are deleted, so that none is added meanwhile. The
    // listener object itself is kept, so errorString() and port() can still be asked, and port()
    // then gives 0.
    if (m_listener)
        m_listener->close();
    // Open connections end with the server.
    for (RepoConnection *c : findChildren<RepoConnection *>(Qt::FindDirectChildrenOnly))
        delete c;
}

bool RepositoryServer::isListening() const
{
    return m_listener && m_listener->isListening();
}

quint16 RepositoryServer::port() const
{
    return m_listener ? m_listener->serverPort() : 0;
}

// Useful only while listening: before that the port in it is 0.
QString RepositoryServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(m_useTls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port());
}

QString RepositoryServer::errorString() const
{
    return m_listener ? m_listener->errorString() : QString();
}

void RepositoryServer::acceptConnections()
{
    // Takes whatever is waiting, so one signal may serve several clients.
    while (m_listener->hasPendingConnections()) {
        QTcpSocket *socket = m_listener->nextPendingConnection();
        if (!socket)
            continue;
        // An answer's head and body leave in separate writes; without this
        // the body waits for the client's delayed acknowledgement of the head
        // (tens of milliseconds per download on loopback).
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Not a leak: the server is its parent, and it deletes itself when the socket disconnects.
        new RepoConnection(this, socket);
    }
}

void RepositoryServer::downloadOpened()
{
    ++m_openDownloads;
    // The highest number of downloads open at once so far; it does not fall when they end.
    m_maxOpenDownloads = std::max(m_maxOpenDownloads, m_openDownloads);
}

void RepositoryServer::downloadEnded(const QString &id)
{
    // Lowered before the signal, so a receiver that asks for the count no longer finds this
    // download in it.
    --m_openDownloads;
    emit downloadClosed(id);
}

void RepositoryServer::record(RequestRecord r)
{
    r.time = QDateTime::currentDateTime();
    r.msSinceStart = elapsedMs();
    // Stored before the signal is sent, so a receiver finds the request already at the end of the
    // list, with its time filled in.
    m_requests.append(r);
    emit requestHandled(r);
}
