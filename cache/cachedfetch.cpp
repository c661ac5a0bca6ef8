#include "cache/cachedfetch.h"

#include "comLib/unzip.h"

namespace {

// Whether a body is worth keeping: an archive must at least have the
// directory of one, so that an error page sent as 200 is never kept.
bool worthKeeping(const CachedRequest &request, const FetchAnswer &answer)
{
    if (!answer.keep || answer.httpStatus != 200 || !answer.complete)
        return false;
    if (request.kind != CacheKind::Archive)
        return true;
    return readDirectoryFromBuffer(answer.body.constData(), answer.body.size()).size > 0;
}

} // namespace

CachedRequest prepareCachedRequest(DownloadCache &cache, CachedRequest request)
{
    request.cached = false;
    request.headers.clear();
    const CacheHit hit = cache.find(request.url);
    if (hit.status == CacheLookup::Damaged)
        request.damage = hit.problem;
    if (hit.status != CacheLookup::Found)
        return request;
    request.cached = true;
    request.entry = hit.entry;
    request.headers = hit.entry.conditionalHeaders();
    return request;
}

CachedAnswer resolveCachedAnswer(DownloadCache &cache, const CachedRequest &request, const FetchAnswer &answer)
{
    CachedAnswer out;
    if (answer.httpStatus == 304) {
        // Only a request that named a cached body can be answered so; the
        // entry is read again, as another program may have changed it.
        const CacheHit hit = request.cached ? cache.confirm(request.url, answer.etag, answer.lastModified)
                                            : CacheHit{CacheLookup::Missing, {}, {}};
        if (hit.status == CacheLookup::Found) {
            out.source = CachedAnswer::Source::Revalidated;
            out.body = hit.entry.body;
            out.storedAt = hit.entry.storedAt;
            return out;
        }
        out.source = CachedAnswer::Source::FetchAgain;
        out.damage = hit.status == CacheLookup::Damaged ? hit.problem : QStringLiteral("no cached body to confirm");
        return out;
    }
    if (answer.httpStatus == 0 && request.cached) {
        out.source = CachedAnswer::Source::Offline;
        out.body = request.entry.body;
        out.storedAt = request.entry.storedAt;
        return out;
    }
    out.source = CachedAnswer::Source::Network;
    out.body = answer.body;
    if (cache.enabled() && worthKeeping(request, answer)) {
        CacheEntry e;
        e.url = request.url;
        e.kind = request.kind;
        e.body = answer.body;
        e.etag = answer.etag;
        e.lastModified = answer.lastModified;
        e.query = request.query;
        e.page = request.page;
        e.workId = request.workId;
        const CacheStoreResult stored = cache.store(e);
        if (!stored.ok)
            out.storeError = stored.error;
    }
    return out;
}
