// What the main window's status line says, as state and as texts, without
// widgets.
//
// StatusMessages holds the one message of the user's last action ("read
// cu.xdi", a fit's outcome, a refused number). It lives until the next
// action begins (beginAction: a search, a comparison, a fit, an export), so
// no message outlives the action it was about; the status line shows it
// whole in its tooltip where its room cuts it (log/gui/statuslabel.h).
//
// The search's part of the line: where the search stands ("Search: running,
// page 2 of 5, ..." while a page is awaited, "Search: done, ..." after the
// last) or why it failed ("Search failed: HTTP 500 Internal Server Error,
// ..."), with the downloads' counts.
#pragma once

#include "search/catalog.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

class StatusMessages : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // The user starts something: the last action's message goes.
    void beginAction();
    // The message of the action under way, in place of any earlier one.
    void say(const QString &text);
    QString text() const { return m_text; }

signals:
    // The message shown changed (empty: none).
    void changed(const QString &text);

private:
    QString m_text;
};

// Why a catalog request brought no catalog page.
struct CatalogFailure
{
    enum class Kind {
        None,      // the page came
        Http,      // the server answered with an HTTP error status
        Network,   // no answer: refused, unreachable, timed out, aborted
        Abandoned, // the reply was given up while it arrived (its reason)
        NotJson    // the body is no JSON catalog
    };
    Kind kind = Kind::None;
    int page = 0;       // the page asked for
    int httpStatus = 0; // for Http
    QString reason;     // the status's reason phrase, the network's or the watch's words
};

// The failure a catalog reply shows, from what the reply says: its HTTP
// status and reason phrase (0: no server answered), the network error
// (QNetworkReply::NetworkError, 0: none) and its text, why it was
// abandoned (empty: it ran to its end), and whether its body is a JSON
// catalog. An HTTP status of 400 or more is the failure whatever the
// network layer calls it.
CatalogFailure catalogFailureOf(int page, int httpStatus, const QString &httpReason, int networkError,
                                const QString &errorString, const QString &abandonedReason, bool isJson);

class SearchStatusText
{
    Q_DECLARE_TR_FUNCTIONS(SearchStatusText)

public:
    // "HTTP 500 Internal Server Error", "the reply is no JSON catalog",
    // "Connection refused"; empty for Kind::None.
    static QString failure(const CatalogFailure &f);
    // "Search: running, page 2 of 5, 37 works | Downloads: 3 queued, 3
    // running, 30 read, 1 failed" while page 2 is awaited (the "of 5" once a
    // page said how many there are); "Search: done, page 5 of 5, ..." after
    // the last; "Search failed: HTTP 500 Internal Server Error (page 1),
    // ..." when the chain ended on `failure`; "Search: none, ..." before
    // any search; ", 7 listed already left out" after the page when a
    // search again found works the list holds.
    static QString progress(const SearchProgress &p, const CatalogFailure &failure = {});
};
