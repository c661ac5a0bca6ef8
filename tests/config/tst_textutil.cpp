/*
 * Checks the helpers that take a line of text apart, by cutting a # comment, testing for blankness
 * and taking one item after another, and the one that puts commas into numbers. Tables in the
 * _data slots feed the slots of the same name. Those slots share their names with the functions
 * under test, so the calls are written with a leading "::"; without it the name would find the
 * slot itself.
 */
#include "comLib/textutil.h"

#include <QtTest>

class TestTextUtil : public QObject
{
    Q_OBJECT

private slots:
    void stripComment_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("comment");
        // The cut falls right at the #: the blank before it stays in the kept part, and the
        // comment starts after it.
        QTest::newRow("plain") << "key value # note"
                               << "key value "
                               << " note";
        QTest::newRow("no comment") << "key value"
                                    << "key value"
                                    << "<unchanged>";
        QTest::newRow("hash in double quotes") << "a \"b # c\" d # e"
                                               << "a \"b # c\" d "
                                               << " e";
        // The apostrophe opens a quote that never closes, so the # counts as quoted and the whole
        // line is kept.
        QTest::newRow("apostrophe opens quote") << "it's # kept"
                                                << "it's # kept"
                                                << "<unchanged>";
        // Either quote character closes an open quote, whichever opened it. Here the apostrophe
        // ends what the double quote began, which leaves the # outside.
        QTest::newRow("apostrophe closes double quote") << "\"a' # b"
                                                        << "\"a' "
                                                        << " b";
        QTest::newRow("hash first") << "#all"
                                    << ""
                                    << "all";
    }
    void stripComment()
    {
        QFETCH(QString, line);
        QFETCH(QString, kept);
        QFETCH(QString, comment);
        // The marker shows whether the output argument was written: a line without a comment must
        // leave it alone, not empty it.
        QString got = QStringLiteral("<unchanged>");
        QCOMPARE(::stripComment(line, got), kept);
        QCOMPARE(got, comment);
        // The variant without an output argument must cut at the same place.
        QCOMPARE(withoutComment(line), kept);
    }

    void isBlankLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("blank");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("spaces and comment") << "   \t # note" << true;
        // The # is inside quotes and so is content, not a comment.
        QTest::newRow("quoted hash") << "\"#\"" << false;
        QTest::newRow("word") << " x " << false;
    }
    void isBlankLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, blank);
        QCOMPARE(::isBlankLine(line), blank);
    }

    // Each row: the text and the items successive takeItem calls yield.
    void takeItem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("debug");
        QTest::newRow("quoted with space") << "  \"a b\" c" << QStringList{"a b", "c"} << "";
        // An empty pair of quotes is an item of its own, not white space to skip.
        QTest::newRow("empty quoted") << "\"\" word" << QStringList{"", "word"} << "";
        QTest::newRow("hash kept in quotes") << "\"a#b\" x" << QStringList{"a#b", "x"} << "";
        QTest::newRow("tabs") << "\tk\t\tv" << QStringList{"k", "v"} << "";
        // Without a closing quote the item runs to the end of the text and keeps its opening
        // quote. The message quotes the text as passed in, leading blank included.
        QTest::newRow("unterminated quote")
            << " \"abc def" << QStringList{"\"abc def"}
            << "In a line [ \"abc def] item is started from quote but not ended by quote";
        QTest::newRow("ends with quote") << "ab\" cd" << QStringList{"ab\"", "cd"}
                                         << "In a line [ab\" cd] item is started from not quote but ended by quote";
        QTest::newRow("inner quote stays") << "a\"b c" << QStringList{"a\"b", "c"} << "";
    }
    void takeItem()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QFETCH(QString, debug);
        // ignoreMessage has to come before the call that prints. It also makes the test fail if
        // the message never appears, so these rows prove that it is printed.
        if (!debug.isEmpty())
            QTest::ignoreMessage(QtDebugMsg, debug.toUtf8().constData());
        QString rest = text;
        QString item;
        // Each call gets the rest the last one returned: "\tk\t\tv" gives "k", then "v", and
        // nothing but white space may remain.
        for (const QString &expected : items) {
            rest = ::takeItem(rest, item);
            QCOMPARE(item, expected);
        }
        QVERIFY(rest.trimmed().isEmpty());
    }

    void takeItemKeepsLeadingWhiteSpaceOfRest()
    {
        QString item;
        QCOMPARE(::takeItem(QStringLiteral("key  one two"), item), QStringLiteral("  one two"));
        QCOMPARE(item, QStringLiteral("key"));
        // With no item left, the old "key" in item must be overwritten with an empty string.
        QCOMPARE(::takeItem(QStringLiteral("   "), item), QString());
        QCOMPARE(item, QString());
    }

    void groupThousands_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("decimal") << "1234.5"
                                 << "1,234.5";
        QTest::newRow("four digits") << "1000"
                                     << "1,000";
        QTest::newRow("three digits") << "123"
                                      << "123";
        QTest::newRow("short decimal") << "99.5"
                                       << "99.5";
        QTest::newRow("seven digits") << "1234567"
                                      << "1,234,567";
        // Characters are counted in threes from the right, sign included: "-123456" has seven, so
        // a comma also lands after the minus.
        QTest::newRow("sign counts as digit") << "-123456"
                                              << "-,123,456";
        QTest::newRow("empty") << ""
                               << "";
    }
    void groupThousands()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(::groupThousands(in), out);
    }
};

QTEST_APPLESS_MAIN(TestTextUtil)
#include "tst_textutil.moc"
