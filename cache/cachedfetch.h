// How one fetch goes through the download cache, apart from the network:
// before the request, what is cached for its address and the conditions to
// send with it; after the answer, the body to use and where it came from.
//
//   answer                          body used              cache
//   200 with a whole body           the answer's           stored (replacing the entry), when
//                                                          it is what it should be (a ZIP archive)
//   304, entry intact               the cached one         confirmed (validators, date)
//   304, entry damaged or gone      none: fetch again      the damaged entry dropped
//                                   without conditions
//   no answer (the server could     the cached one, marked none
//   not be reached), entry intact   "offline"
//   anything else                   the answer's           left as it is
//
// "Could not be reached": no HTTP answer came at all (the connection was
// refused, the host not found, the network down, the request timed out
// before an answer). An answer the server sent, an error status included,
// is the repository speaking and is never replaced by the cache.
#pragma once

#include "cache/downloadcache.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

struct CachedRequest
{
    QString url;
    CacheKind kind = CacheKind::Archive;
    QString query;       // the catalog query it belongs to
    int page = 0;        // a catalog page's number
    QString workId;      // an archive's work
    bool cached = false; // an intact entry was found
    CacheEntry entry;    // that entry (its body included)
    QString damage;      // an entry was found damaged and dropped: why
    // Headers to send: the conditions of the cached entry, none without one.
    QList<QPair<QByteArray, QByteArray>> headers;
};

// What is cached for `request.url` (kind, query, page and workId as the
// caller gives them describe the entry that will be stored).
CachedRequest prepareCachedRequest(DownloadCache &cache, CachedRequest request);

// What the network layer reported of the answer.
struct FetchAnswer
{
    int httpStatus = 0;    // 0: no HTTP answer came
    bool complete = false; // the body arrived whole (not abandoned, cut or stopped)
    QByteArray body;
    QByteArray etag;
    QByteArray lastModified;
    // The caller found the body worth keeping (a catalog page that is a JSON
    // catalog); an archive is kept only when its ZIP directory is found too.
    bool keep = true;
};

struct CachedAnswer
{
    enum class Source {
        Network,     // the answer's body (stored when it was a whole 200)
        Revalidated, // 304: the cached body
        Offline,     // no answer: the cached body
        FetchAgain   // 304 but the cached entry is damaged or gone: ask again without conditions
    };
    Source source = Source::Network;
    QByteArray body;    // the body to read (for Revalidated and Offline the cached one)
    QDateTime storedAt; // for Revalidated and Offline: when the cached body was stored or confirmed
    QString damage;     // for FetchAgain: why the entry could not be used
    QString storeError; // a 200 that could not be kept: why (the fetch itself is fine)
};

CachedAnswer resolveCachedAnswer(DownloadCache &cache, const CachedRequest &request, const FetchAnswer &answer);
