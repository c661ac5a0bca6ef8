// A small HTTP/1.1 server on 127.0.0.1 that answers the two requests the
// application sends to the repository:
//
//   GET /catalog.json?utf8=...&search_field=all_fields&q=QUERY&page=N
//   GET /download_all/ID.zip
//
// Catalog pages and archives go out with their validators (an ETag from the
// body's content, Last-Modified from when the collection or the archive last
// changed), and a request that names them (If-None-Match, else
// If-Modified-Since) is answered "304 Not Modified" without a body when they
// still hold.
//
// from a RepositoryCollection, with per-work download faults, and keeps a log
// of every request (its target, time and how many downloads were open at
// once) that tests read. With a TLS configuration it speaks https instead.
#pragma once

#include "repository/collection.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>

#include <memory>

class QTcpServer;

// One request as the server saw it.
struct RequestRecord
{
    QString method;
    QString target;          // path and query as requested (still encoded)
    QDateTime time;          // when it was answered
    qint64 msSinceStart = 0; // milliseconds since listen()
    int status = 0;          // HTTP status of the answer
    bool download = false;   // a /download_all/ request
    QString id;              // the decoded work id of a download
    int openDownloads = 0;   // downloads open at once, this one included
    bool conditional = false; // it carried If-None-Match or If-Modified-Since
    qint64 bodyBytes = 0;     // the length of the body answered (0 for a 304)
};

class RepositoryServer : public QObject
{
    Q_OBJECT

public:
    // Port kestix-repo listens on by default.
    static constexpr quint16 defaultPort = 8642;

    explicit RepositoryServer(QObject *parent = nullptr);
    ~RepositoryServer() override;

    RepositoryCollection collection;
    int pageSize = 10;         // documents per catalog page
    int slowDurationMs = 3000; // how long a slow download trickles
    int dripIntervalMs = 1000; // a dripping reply sends one byte this often
    CatalogFault catalogFault = CatalogFault::None;
    // Send ETag and Last-Modified and answer conditional requests with 304;
    // off, the server ignores the conditions as a server without validators.
    bool sendValidators = true;
    // Catalog requests for this page or a later one wait, unanswered, until
    // releaseCatalog() (0: every request is answered at once): a test holds
    // a search's page chain with it for as long as it needs.
    int holdCatalogFromPage = 0;
    // Answers the held catalog requests and holds no more.
    void releaseCatalog();

    // Serve https with this configuration's certificate and key; call before
    // listen().
    void setTlsConfiguration(const QSslConfiguration &configuration);

    // Listens on 127.0.0.1 only; port 0 picks a free port (see port()).
    bool listen(quint16 port = 0);
    void close();
    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:PORT" (or https), the base URL for the application.
    QString baseUrl() const;
    QString errorString() const;

    QList<RequestRecord> requests() const { return m_requests; }
    int openDownloads() const { return m_openDownloads; }
    int maxOpenDownloads() const { return m_maxOpenDownloads; }

signals:
    void requestHandled(const RequestRecord &record);
    // The answer to a download has been sent completely, or its connection
    // has ended.
    void downloadClosed(const QString &id);
    // A catalog request is held (holdCatalogFromPage).
    void catalogHeld();

private:
    friend class RepoConnection;
    void acceptConnections();
    void downloadOpened();
    void downloadEnded(const QString &id);
    void record(RequestRecord r);
    qint64 elapsedMs() const { return m_clock.elapsed(); }

    std::unique_ptr<QTcpServer> m_listener;
    QSslConfiguration m_tls;
    bool m_useTls = false;
    QElapsedTimer m_clock;
    QList<RequestRecord> m_requests;
    QList<QPointer<QObject>> m_heldCatalog; // connections whose catalog request waits
    int m_openDownloads = 0;
    int m_maxOpenDownloads = 0;
};
