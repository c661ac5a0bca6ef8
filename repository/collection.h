// The content of a loopback repository: catalog documents, one zip archive
// per work and the fault each work's download is to show. Tests fill it in
// memory; kestix-repo loads it from a collection folder:
//
//   DIR/catalog.json   JSON array of catalog documents (objects with "id",
//                      "resource_type_tesim", "keyword_tesim", ...)
//   DIR/works/ID.zip   the archive of work ID (plain files only, no links)
//   DIR/faults.json    optional: object mapping an id to a fault name
//                      ("500", "404", "not-zip", "cut", "reset", "slow",
//                      "stall", "empty", "chunked", "drip",
//                      "endless-headers", "many-headers", "huge-headers",
//                      "redirect", "redirect-scheme", "redirect-file")
//
// An archive is only ever found through the id-to-file table built from the
// listing of DIR/works, so a requested id never becomes a path.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// How a work's download is answered.
enum class DownloadFault {
    None,           // 200 with the archive
    ServerError,    // 500 with an HTML page
    NotFound,       // 404 with an HTML page
    NotZip,         // 200 with an HTML page instead of the archive
    CutZip,         // 200 with the first half of the archive (its length declared)
    Reset,          // the full length declared, half the archive sent, then the connection dropped
    Slow,           // the archive trickles in small pieces over a few seconds
    Stall,          // the full length declared, a quarter sent, then nothing more
    Empty,          // 200 with an empty body
    Chunked,        // 200 with the archive in chunked transfer coding (no length declared)
    Drip,           // the full length declared, then one byte of the archive a second
    EndlessHeaders, // a status line, then header lines without end, as fast as they go
    ManyHeaders,    // 1000 short header lines, then the archive
    HugeHeaders,    // 60 header lines of 2 KiB each, then the archive
    Redirect,       // 302 to the same download on the same server, which then sends the archive
    RedirectScheme, // 302 to the same download under the other scheme (http <-> https)
    RedirectFile,   // 302 to a file:// address
};

// The fault named "500", "404", "not-zip", ...; false for an unknown name.
bool faultFromName(const QString &name, DownloadFault &fault);

// How catalog pages are answered, to show a client's page chain a server
// that misbehaves.
enum class CatalogFault {
    None,         // the page asked for, with the true page numbers
    StuckPage,    // every reply claims to be page 1 of 5 (not the last)
    EndlessPages, // every reply is the page asked for of one page more (never the last)
    NotJson,      // 200 with an HTML page
    ServerError,  // 500 with an HTML page
    Drip,         // the page's length declared, then one byte of it a second
};

// The catalog fault named "none", "stuck", "endless", "not-json", "500" or "drip";
// false for an unknown name.
bool catalogFaultFromName(const QString &name, CatalogFault &fault);

// The phrases of a catalog query and how they combine.
struct CatalogQuery
{
    QStringList phrases;
    bool allRequired = false; // phrases joined by an encoded '+' ("%2B"): all must match
};

// Reads the raw (still percent-encoded) value of the "q" parameter: a '+'
// stands for a space, "%2B" for a literal '+'. Double-quoted phrases and
// unquoted words are phrases; a '+' between them makes every phrase required,
// otherwise any phrase suffices.
CatalogQuery parseCatalogQuery(const QByteArray &rawValue);

// True when the document matches: a phrase matches when it occurs, ignoring
// case, in one of its key words, specimen names or its id. A query without
// phrases matches everything.
bool documentMatches(const QJsonObject &document, const CatalogQuery &query);

class RepositoryCollection
{
public:
    // Appends a catalog document.
    void addDocument(const QJsonObject &document);
    // The archive of work `id`, held in memory.
    void setArchive(const QString &id, const QByteArray &zip);
    void setFault(const QString &id, DownloadFault fault);

    // Reads a collection folder (layout above), adding to what is held. On
    // failure `error` says what is wrong and nothing is added.
    bool loadFolder(const QString &dir, QString *error);

    QList<QJsonObject> documents() const { return m_documents; }
    // The documents that match `query`, in catalog order. The collection is
    // matched once per query: the pages of one search (the same query, page
    // after page) share that result until a document is added.
    QList<QJsonObject> search(const CatalogQuery &query) const;
    // How often search() has matched the whole collection.
    int matchRuns() const { return m_matchRuns; }

    DownloadFault fault(const QString &id) const { return m_faults.value(id, DownloadFault::None); }
    // The archive bytes of work `id`; false when the collection has none.
    bool archive(const QString &id, QByteArray &zip) const;

    // When the documents last changed (a document added, or the folder's
    // catalog.json written), and when the archive of `id` did (set, or its
    // file written): the Last-Modified of catalog pages and downloads, to
    // the second.
    QDateTime catalogModified() const { return m_catalogModified; }
    QDateTime archiveModified(const QString &id) const;

private:
    QList<QJsonObject> m_documents;
    QHash<QString, QByteArray> m_archives;  // in memory
    QHash<QString, QString> m_archiveFiles; // id -> file found in DIR/works
    QHash<QString, DownloadFault> m_faults;
    QDateTime m_catalogModified;
    QHash<QString, QDateTime> m_archiveModified; // archives set in memory
    // The hits of the latest queries, by query; a few only, so that a client
    // that asks ever new queries keeps no more.
    mutable QHash<QString, QList<QJsonObject>> m_hits;
    mutable int m_matchRuns = 0;
};
