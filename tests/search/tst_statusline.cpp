// The status line: the search's texts while it runs, when it ends and when
// it fails; a catalog reply's failure as the reply tells it; one message
// per action, gone at the next; a text longer than its room cut and whole
// in the tooltip.
#include "log/gui/statuslabel.h"
#include "search/statusline.h"

#include <QSignalSpy>
#include <QTest>

// Pins the exact texts of the status line and the behaviour of the two objects that hold and show
// messages. The two table-driven tests each take their rows from the _data method of the same
// name, and QFETCH finds a value by column name, so names and types must agree on both sides. One
// formats hand-filled progress and failure structs; the other first turns raw reply values into a
// failure, then into text. The last two drive a message holder and a real label directly, and no
// test leaves state for another.
class TestStatusLine : public QObject
{
    Q_OBJECT

private slots:
    void searchTexts_data();
    void searchTexts();
    void catalogFailures_data();
    void catalogFailures();
    void messageLivesUntilTheNextAction();
    void longTextIsWholeInTheTooltip();
};

// The kind column passes through Qt's meta type system in addColumn and QFETCH. The macro has to
// stand outside the class and ahead of that first use.
Q_DECLARE_METATYPE(CatalogFailure::Kind)

void TestStatusLine::searchTexts_data()
{
    QTest::addColumn<bool>("searching");
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("total");
    QTest::addColumn<CatalogFailure::Kind>("kind");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("alreadyListed");
    QTest::addColumn<QString>("expected");
    // The tail shared by all rows. Its numbers are the ones searchTexts() sets in the progress, so
    // the two change together.
    const QString counts = QStringLiteral(", 37 works | Downloads: 3 queued, 2 running, 30 read, 1 failed");
    using K = CatalogFailure::Kind;
    QTest::newRow("before any search") << false << 0 << 0 << K::None << 0 << "" << 0 << "Search: none" + counts;
    QTest::newRow("first page awaited") << true << 0 << 0 << K::None << 0 << "" << 0 << "Search: running, page 1" + counts;
    // While a search runs the line names the page awaited, one past those received: 2 received of
    // 5 reads "page 3 of 5". Once done it names the last one received.
    QTest::newRow("third of five awaited")
        << true << 2 << 5 << K::None << 0 << "" << 0 << "Search: running, page 3 of 5" + counts;
    QTest::newRow("done") << false << 5 << 5 << K::None << 0 << "" << 0 << "Search: done, page 5 of 5" + counts;
    QTest::newRow("searched again") << false << 2 << 2 << K::None << 0 << "" << 7
                                    << "Search: done, page 2 of 2, 7 listed already left out" + counts;
    // A total of 0 means the page count is unknown, and the "of" part is dropped.
    QTest::newRow("done, pages not told") << false << 1 << 0 << K::None << 0 << "" << 0 << "Search: done, page 1" + counts;
    QTest::newRow("HTTP 500")
        << false << 0 << 0 << K::Http << 500 << "Internal Server Error" << 0
        << "Search failed: HTTP 500 Internal Server Error (page 1)" + counts;
    // An empty reason must leave no second space between the status and "(page 1)".
    QTest::newRow("HTTP 401 without a phrase")
        << false << 0 << 0 << K::Http << 401 << "" << 0 << "Search failed: HTTP 401 (page 1)" + counts;
    // The status is 200 here and stays out of the text, since the HTTP exchange itself succeeded.
    QTest::newRow("not JSON")
        << false << 0 << 0 << K::NotJson << 200 << "" << 0 << "Search failed: the reply is no JSON catalog (page 1)" + counts;
    QTest::newRow("refused")
        << false << 0 << 0 << K::Network << 0 << "Connection refused" << 0 << "Search failed: Connection refused (page 1)" + counts;
}

void TestStatusLine::searchTexts()
{
    QFETCH(bool, searching);
    QFETCH(int, received);
    QFETCH(int, total);
    QFETCH(CatalogFailure::Kind, kind);
    QFETCH(int, httpStatus);
    QFETCH(QString, reason);
    QFETCH(int, alreadyListed);
    QFETCH(QString, expected);
    SearchProgress p;
    p.alreadyListed = alreadyListed;
    p.searching = searching;
    p.pagesReceived = received;
    p.totalPages = total;
    p.worksFound = 37;
    p.queued = 3;
    p.running = 2;
    p.read = 30;
    p.failed = 1;
    CatalogFailure f;
    f.kind = kind;
    // The failed page is the one after those received, so 0 received gives page 1. Rows without a
    // failure get a number too, 6 in the "done" row, and it must not show.
    f.page = received + 1;
    f.httpStatus = httpStatus;
    f.reason = reason;
    QCOMPARE(SearchStatusText::progress(p, f), expected);
}

void TestStatusLine::catalogFailures_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QString>("httpReason");
    QTest::addColumn<int>("networkError");
    QTest::addColumn<QString>("errorString");
    QTest::addColumn<QString>("abandoned");
    QTest::addColumn<bool>("isJson");
    QTest::addColumn<QString>("expected");
    // Qt reports an HTTP 500 as its network error 401 (InternalServerError),
    // a 404 as 203 (ContentNotFoundError): the status is what the user reads.
    QTest::newRow("500 seen as Qt's 401")
        << 500 << "Internal Server Error" << 401 << "Error transferring ... - server replied: Internal Server Error" << ""
        << false << "HTTP 500 Internal Server Error";
    QTest::newRow("404 seen as Qt's 203") << 404 << "Not Found" << 203 << "server replied: Not Found" << "" << false
                                          << "HTTP 404 Not Found";
    // With no HTTP status the network's own error string is the text.
    QTest::newRow("no server") << 0 << "" << 1 << "Connection refused" << "" << false << "Connection refused";
    // The reason for abandoning the reply wins over both the 200 and the "Operation canceled" that
    // the abort leaves behind.
    QTest::newRow("stalled")
        << 200 << "OK" << 5 << "Operation canceled" << "stalled: less than 1 KiB in 60 s" << false
        << "stalled: less than 1 KiB in 60 s";
    QTest::newRow("HTML page") << 200 << "OK" << 0 << "" << "" << false << "the reply is no JSON catalog";
    QTest::newRow("a catalog") << 200 << "OK" << 0 << "" << "" << true << "";
}

void TestStatusLine::catalogFailures()
{
    QFETCH(int, httpStatus);
    QFETCH(QString, httpReason);
    QFETCH(int, networkError);
    QFETCH(QString, errorString);
    QFETCH(QString, abandoned);
    QFETCH(bool, isJson);
    QFETCH(QString, expected);
    const CatalogFailure f = catalogFailureOf(2, httpStatus, httpReason, networkError, errorString, abandoned, isJson);
    QCOMPARE(SearchStatusText::failure(f), expected);
    // An empty expected text doubles as the mark of a reply without failure, so each failing row
    // needs a text.
    QCOMPARE(f.kind == CatalogFailure::Kind::None, expected.isEmpty());
    // The page passed in is kept, even when nothing failed.
    QCOMPARE(f.page, 2);
}

void TestStatusLine::messageLivesUntilTheNextAction()
{
    StatusMessages messages;
    QSignalSpy shown(&messages, &StatusMessages::changed);
    messages.beginAction(); // nothing to drop
    QCOMPARE(shown.count(), 0);
    messages.say(QStringLiteral("\"Xyz\" names no element"));
    QCOMPARE(messages.text(), QStringLiteral("\"Xyz\" names no element"));
    messages.beginAction(); // a search
    QVERIFY(messages.text().isEmpty());
    // One signal for the message and one for its removal; the beginAction() on an empty line added
    // none.
    QCOMPARE(shown.count(), 2);
    QVERIFY(shown.last().at(0).toString().isEmpty());
    messages.say(QStringLiteral("read cu.xdi"));
    messages.say(QStringLiteral("read cu.xdi")); // the same again: shown once
    QCOMPARE(shown.count(), 3);
    QCOMPARE(messages.text(), QStringLiteral("read cu.xdi"));
}

void TestStatusLine::longTextIsWholeInTheTooltip()
{
    StatusLabel label;
    label.resize(200, 24);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    const QString fit = QStringLiteral("Fit: R 0.0021, 2 components (shift at the 3 eV bound)");
    const QString longer = fit + QStringLiteral("; 3 references left out: no data in 8925–9125 eV");
    label.setFullText(longer);
    QVERIFY(label.isCut());
    QVERIFY(label.text().endsWith(QChar(0x2026)));
    // The ellipsis counts toward the width, so the cut text including it has to fit.
    QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= label.contentsRect().width());
    QCOMPARE(label.toolTip(), longer);
    QCOMPARE(label.fullText(), longer);
    // Room enough: the whole text, no tooltip.
    label.resize(label.fontMetrics().horizontalAdvance(longer) + 20, 24);
    // The text is not set again: the resize alone must bring it back from the full text the label
    // keeps.
    QVERIFY(!label.isCut());
    QCOMPARE(label.text(), longer);
    QVERIFY(label.toolTip().isEmpty());
}

// The label is a widget and needs the application object this macro creates. The moc include
// follows because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(TestStatusLine)
#include "tst_statusline.moc"
