// Texts from outside as they are shown and exported: one log line per
// message, spreadsheet cells that run no formula, tooltips that render no
// markup.
#include "comLib/plaintext.h"

#include <QtTest>

// Checks how outside text is turned into something harmless to show, through escapeControls,
// csvCell, pasteCell and plainAsRichText. Qt Test pairs each test slot with the slot of the same
// name ending in _data, which fills a table; the test slot then runs once per row and fetches its
// columns by name. A column's name and type must therefore agree in both slots. Rows share no
// state, so their order doesn't matter.
class TestPlainText : public QObject
{
    Q_OBJECT

private slots:
    void escapeControls_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "Cu foil, 10 K"
                               << "Cu foil, 10 K";
        QTest::newRow("japanese") << QString::fromUtf16(u"銅箔") << QString::fromUtf16(u"銅箔");
        // The line end becomes a backslash and an n, so the forged entry stays on the line of the
        // real one.
        QTest::newRow("forged log line") << "id\n21/01/01 Work : Saved : x"
                                         << "id\\n21/01/01 Work : Saved : x";
        QTest::newRow("tab and return") << "a\tb\rc"
                                        << "a\\tb\\rc";
        QTest::newRow("escape sequence") << "a\x1b[31mred"
                                         << "a\\x1b[31mred";
        // The length 3 is needed: without it fromUtf16 would stop at the NUL and the row would
        // test just "a".
        QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3) << "a\\x00b";
        QTest::newRow("C1 control") << QString::fromUtf16(u"a\u0085b") << "a\\x85b";
        QTest::newRow("right-to-left override") << QString::fromUtf16(u"abc\u202Egnp.exe") << "abc\\u202egnp.exe";
        QTest::newRow("isolate") << QString::fromUtf16(u"\u2067x\u2069") << "\\u2067x\\u2069";
        QTest::newRow("zero width joiner") << QString::fromUtf16(u"a\u200Db") << "a\\u200db";
        QTest::newRow("line separator") << QString::fromUtf16(u"a\u2028b") << "a\\u2028b";
    }
    void escapeControls()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        // The :: reaches the free function; inside the class the plain name would find this slot.
        QCOMPARE(::escapeControls(text), shown);
    }

    // Each row: the text, its CSV cell and its cell pasted as tab-separated
    // text.
    void spreadsheetCells_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QString>("paste");
        QTest::newRow("plain") << "foil"
                               << "foil"
                               << "foil";
        QTest::newRow("comma") << "foil, Cu"
                               << "\"foil, Cu\""
                               << "foil, Cu";
        QTest::newRow("quote") << "say \"Cu\""
                               << "\"say \"\"Cu\"\"\""
                               << "say \"Cu\"";
        // CSV may hold a line end inside quotes, but in pasted text it would start a new row, so
        // there it becomes a space.
        QTest::newRow("line end") << "a\nb"
                                  << "\"a\nb\""
                                  << "a b";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        QTest::newRow("equals") << "=HYPERLINK(\"http://x\")"
                                << "\"'=HYPERLINK(\"\"http://x\"\")\""
                                << "'=HYPERLINK(\"http://x\")";
        QTest::newRow("plus") << "+1+cmd|' /C calc'!A0"
                              << "\"'+1+cmd|' /C calc'!A0\""
                              << "'+1+cmd|' /C calc'!A0";
        QTest::newRow("minus") << "-2+3"
                               << "\"'-2+3\""
                               << "'-2+3";
        // No comma, quote or line end here, yet the CSV cell is quoted: a cell given the leading
        // apostrophe is quoted as well.
        QTest::newRow("at") << "@SUM(A1:A2)"
                            << "\"'@SUM(A1:A2)\""
                            << "'@SUM(A1:A2)";
        // A leading tab is guarded like an equals sign; when pasted it turns into a space, as a
        // tab would start the next cell.
        QTest::newRow("leading tab") << "\t=1"
                                     << "\"'\t=1\""
                                     << "' =1";
        // A sign alone doesn't bring the apostrophe: -2.5 is a whole number and stays numeric,
        // while -2+3 above is guarded.
        QTest::newRow("negative number") << "-2.5"
                                         << "-2.5"
                                         << "-2.5";
        QTest::newRow("signed exponent") << "+1.5e-3"
                                         << "+1.5e-3"
                                         << "+1.5e-3";
        QTest::newRow("override") << QString::fromUtf16(u"x\u202Ey") << "x\\u202ey"
                                  << "x\\u202ey";
        QTest::newRow("control") << "a\x07"
                                 << "a\\x07"
                                 << "a\\x07";
    }
    void spreadsheetCells()
    {
        QFETCH(QString, text);
        QFETCH(QString, csv);
        QFETCH(QString, paste);
        QCOMPARE(csvCell(text), csv);
        QCOMPARE(pasteCell(text), paste);
    }

    void richTextShowsPlain_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rich");
        // Text without tags comes back unchanged, its bare ampersand included.
        QTest::newRow("no markup") << "HTTP 404 & more"
                                   << "HTTP 404 & more";
        QTest::newRow("markup")
            << "<b>big</b> & <img src=x>"
            << "<p style=\"white-space:pre-wrap\">&lt;b&gt;big&lt;/b&gt; &amp; &lt;img src=x&gt;</p>";
    }
    void richTextShowsPlain()
    {
        QFETCH(QString, text);
        QFETCH(QString, rich);
        QCOMPARE(plainAsRichText(text), rich);
    }
};

// No GUI application is created, so the test runs without a display.
QTEST_GUILESS_MAIN(TestPlainText)
#include "tst_plaintext.moc"
