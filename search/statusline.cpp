/*
 * Turns the state of a search and its downloads into the words of the status line, and keeps the
 * message of the current action. A catalog reply is first sorted into a CatalogFailure, which is
 * then worded on its own or inside the full progress line. The classifying and wording functions
 * work only on their arguments; the message holder alone keeps state and signals its changes.
 */
#include "search/statusline.h"

void StatusMessages::beginAction()
{
    if (m_text.isEmpty())
        return;
    m_text.clear();
    emit changed(m_text);
}

void StatusMessages::say(const QString &text)
{
    // Repeating the same text emits nothing, so listeners hear only real changes.
    if (text == m_text)
        return;
    m_text = text;
    emit changed(m_text);
}

CatalogFailure catalogFailureOf(int page, int httpStatus, const QString &httpReason, int networkError,
                                const QString &errorString, const QString &abandonedReason, bool isJson)
{
    CatalogFailure f;
    f.page = page;
    if (httpStatus >= 400) {
        f.kind = CatalogFailure::Kind::Http;
        f.httpStatus = httpStatus;
        f.reason = httpReason.trimmed();
    } else if (!abandonedReason.isEmpty()) {
        // Tested before the network error because an aborted reply carries one too, and its
        // generic text would hide the reason for giving up.
        f.kind = CatalogFailure::Kind::Abandoned;
        f.reason = abandonedReason;
    } else if (networkError != 0) {
        f.kind = CatalogFailure::Kind::Network;
        f.reason = errorString.trimmed();
    } else if (!isJson) {
        f.kind = CatalogFailure::Kind::NotJson;
    }
    // With no branch taken the kind stays None though the page is set, so callers must test the
    // kind.
    return f;
}

QString SearchStatusText::failure(const CatalogFailure &f)
{
    switch (f.kind) {
    case CatalogFailure::Kind::None:
        break;
    case CatalogFailure::Kind::Http:
        return f.reason.isEmpty() ? tr("HTTP %1").arg(f.httpStatus) : tr("HTTP %1 %2").arg(f.httpStatus).arg(f.reason);
    case CatalogFailure::Kind::Network:
        return f.reason.isEmpty() ? tr("no answer from the repository") : f.reason;
    case CatalogFailure::Kind::Abandoned:
        return f.reason;
    case CatalogFailure::Kind::NotJson:
        return tr("the reply is no JSON catalog");
    }
    return QString();
}

QString SearchStatusText::progress(const SearchProgress &p, const CatalogFailure &failure)
{
    QString search;
    // A failure takes precedence over the searching flag and the page counts.
    if (failure.kind != CatalogFailure::Kind::None) {
        search = tr("Search failed: %1 (page %2)").arg(SearchStatusText::failure(failure)).arg(failure.page);
    } else if (p.searching) {
        // The page awaited follows those received: with 1 of 5 received, the text says page 2 of
        // 5.
        const int awaited = p.pagesReceived + 1;
        search = p.totalPages > 0 ? tr("Search: running, page %1 of %2").arg(awaited).arg(p.totalPages)
                                  : tr("Search: running, page %1").arg(awaited);
    } else if (p.pagesReceived > 0) {
        search = p.totalPages > 0 ? tr("Search: done, page %1 of %2").arg(p.pagesReceived).arg(p.totalPages)
                                  : tr("Search: done, page %1").arg(p.pagesReceived);
    } else {
        search = tr("Search: none");
    }
    if (p.alreadyListed > 0)
        search = tr("%1, %2 listed already left out").arg(search).arg(p.alreadyListed);
    return tr("%1, %2 works | Downloads: %3 queued, %4 running, %5 read, %6 failed")
        .arg(search)
        .arg(p.worksFound)
        .arg(p.queued)
        .arg(p.running)
        .arg(p.read)
        .arg(p.failed);
}
