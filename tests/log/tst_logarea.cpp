/*
 * Drives a LogArea the way its callers and its user do: messages go in through log() and vlog(),
 * check boxes and the file name field are set through formChild(), and the outcome is read back
 * from the display and from the log file. The two outputs are checked differently. The file must
 * hold a line as soon as log() returns, while the display's document is looked at only after
 * flush(), or after events have run in the tests that show the area. The helpers below hide these
 * differences and turn the text into lists of lines that can be compared.
 */
#include "log/gui/logarea.h"
#include "testsupport/formchild.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <QRegularExpression>
#include <QTextBlock>
#include <QtTest>

namespace {
// Matches a start such as "21/01/01 00:00:00.000: ", by digits and separators only. It is not
// anchored at the end, so it fits a line with any message or with none.
const QRegularExpression stamp(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: "));

// The shown text as one entry per line. Just one empty piece at the end is dropped, the one left
// by a final line end: "x\ny\n" gives x and y, and a blank line before it would still be counted.
// An empty text splits into one empty piece and so gives an empty list.
QStringList lines(LogArea &a)
{
    QStringList out = a.text().split(QLatin1Char('\n'));
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// Content of the file as UTF-8, or an empty string if it cannot be opened. A missing file thus
// reads like an empty one, so a test that must tell them apart has to look into the folder.
QString readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// What a user does to name the log file: type it, then leave the field.
void chooseLogFile(LogArea &a, const QString &path)
{
    // setText() does not emit editingFinished(), so the signal is emitted by hand. A test that
    // wants a name still being typed uses setText() alone.
    formChild<QLineEdit>(a, "LogFileName")->setText(path);
    emit formChild<QLineEdit>(a, "LogFileName")->editingFinished();
}

// Colour of line n, counted from 0, read from the first piece of text in its block. The flush
// comes first so that the block is there. Text with no colour of its own reads as black, the
// colour of a default brush.
QColor colourOfLine(LogArea &a, int n)
{
    a.flush();
    QTextBlock b = formChild<QPlainTextEdit>(a, "LogDisp")->document()->findBlockByNumber(n);
    return b.begin().fragment().charFormat().foreground().color();
}
} // namespace

// Each test makes its own LogArea, and its own temporary folder where it writes files, so no
// lines, settings or file names pass from one test to the next.
class TestLogArea : public QObject
{
    Q_OBJECT

private slots:
    void defaults()
    {
        LogArea a(nullptr, 2000);
        QVERIFY(!formChild<QCheckBox>(a, "IsWriteTo")->isChecked());
        QVERIFY(formChild<QCheckBox>(a, "KeepAtEnd")->isChecked());
        QVERIFY(!formChild<QCheckBox>(a, "Verbose")->isChecked());
        // The proposed name holds digits that differ from run to run, so only its shape is
        // checked, for instance log-210101-120000.dat.
        QVERIFY(QRegularExpression(QStringLiteral("^log-\\d{6}-\\d{6}\\.dat$"))
                    .match(QFileInfo(formChild<QLineEdit>(a, "LogFileName")->text()).fileName())
                    .hasMatch());
        QVERIFY(QFileInfo(formChild<QLineEdit>(a, "LogFileName")->text()).isAbsolute());
        QVERIFY(!QFileInfo::exists(formChild<QLineEdit>(a, "LogFileName")->text())); // created only when written to
    }

    void lineFormatAndColourPerLine()
    {
        LogArea a(nullptr, 2000);
        a.log(QStringLiteral("first"));
        a.log(QStringLiteral("second"), Qt::red);
        a.log(QStringLiteral("third"));
        a.log(QString());
        const QStringList got = lines(a);
        QCOMPARE(got.size(), 4);
        QVERIFY(stamp.match(got[0]).hasMatch());
        QVERIFY(got[0].endsWith(QLatin1String(": first")));
        QVERIFY(got[2].endsWith(QLatin1String(": third")));
        QVERIFY(stamp.match(got[3]).hasMatch()); // an empty message still gets its time stamp
        QCOMPARE(colourOfLine(a, 0), QColor(Qt::black));
        QCOMPARE(colourOfLine(a, 1), QColor(Qt::red));
        // Black again after the red line: a colour given with one message must not run on into the
        // next.
        QCOMPARE(colourOfLine(a, 2), QColor(Qt::black));
    }

    void verboseGate_data()
    {
        QTest::addColumn<bool>("verbose");
        QTest::newRow("unchecked drops") << false;
        QTest::newRow("checked shows") << true;
    }
    void verboseGate()
    {
        QFETCH(bool, verbose);
        QTemporaryDir dir;
        LogArea a(nullptr, 2000);
        chooseLogFile(a, dir.filePath("v.log"));
        formChild<QCheckBox>(a, "IsWriteTo")->setChecked(true);
        formChild<QCheckBox>(a, "Verbose")->setChecked(verbose);
        a.vlog(QStringLiteral("detail"), Qt::blue);
        QCOMPARE(lines(a).size(), verbose ? 1 : 0);
        // The gate stands before both outputs, so a dropped message must be missing from the file
        // as well as from the display. If no file was made, readAll() gives an empty string and
        // the check still holds.
        QCOMPARE(readAll(dir.filePath("v.log")).contains(QLatin1String("detail")), verbose);
        if (verbose)
            QCOMPARE(colourOfLine(a, 0), QColor(Qt::blue));
    }

    void lineLimit()
    {
        LogArea a(nullptr, 2000);
        for (int i = 1; i <= 2001; ++i)
            a.log(QStringLiteral("line %1").arg(i));
        const QStringList got = lines(a);
        QCOMPARE(got.size(), 2000);
        QVERIFY(got.first().endsWith(QLatin1String(": line 2")));
        QVERIFY(got.last().endsWith(QLatin1String(": line 2001")));
    }

    // A line end or a direction override in a message (a name from the
    // server) is shown as an escape: one message is one line, in the
    // display and in the file.
    void messageStaysOneLine()
    {
        QTemporaryDir dir;
        // The limit equals the number of messages, so a message broken into two lines could not
        // fit beside the others and would shift the entries compared below.
        LogArea a(nullptr, 3);
        chooseLogFile(a, dir.filePath("one.log"));
        formChild<QCheckBox>(a, "IsWriteTo")->setChecked(true);
        a.log(QStringLiteral("one"));
        // The part after the line end is itself shaped like a stamped log line, and would pass for
        // a separate entry if the line end were kept.
        a.log(QStringLiteral("Saved : id\n21/01/01 00:00:00.000: Work : Saved : /etc/passwd"));
        a.log(QString::fromUtf16(u"rtl \u202Egnp.exe"));
        const QStringList got = lines(a);
        QCOMPARE(got.size(), 3);
        QVERIFY(got[1].endsWith(QLatin1String(": Saved : id\\n21/01/01 00:00:00.000: Work : Saved : /etc/passwd")));
        QVERIFY(got[2].endsWith(QLatin1String(": rtl \\u202egnp.exe")));
        // The same lines, time stamps included, must stand in the file, so the escaping cannot be
        // a matter of the display alone.
        QCOMPARE(readAll(dir.filePath("one.log")).split(QLatin1Char('\n'), Qt::SkipEmptyParts), got);
    }

    void shownAreaTakesLinesWhenEventsRun()
    {
        LogArea a(nullptr, 2000);
        a.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a));
        a.log(QStringLiteral("arrived"));
        // Reads the widget itself and calls neither flush() nor lines(), so the line can only come
        // in through the event loop, which QTRY_VERIFY keeps running until the text appears or its
        // time is up.
        QTRY_VERIFY(formChild<QPlainTextEdit>(a, "LogDisp")->toPlainText().contains(QLatin1String(": arrived")));
    }

    void hiddenAreaShowsLastLinesWhenShown()
    {
        LogArea a(nullptr, 3);
        for (int i = 1; i <= 5; ++i)
            a.log(QStringLiteral("line %1").arg(i));
        a.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a));
        QStringList shown = formChild<QPlainTextEdit>(a, "LogDisp")->toPlainText().split(QLatin1Char('\n'));
        if (!shown.isEmpty() && shown.last().isEmpty())
            shown.removeLast();
        QCOMPARE(shown.size(), 3);
        QVERIFY(shown.first().endsWith(QLatin1String(": line 3")));
        QVERIFY(shown.last().endsWith(QLatin1String(": line 5")));
    }

    void appendsToExistingFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("old.log");
        {
            // The inner block closes the file, and so writes out its buffer, before the LogArea
            // appends to it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old content\n");
        }
        LogArea a(nullptr, 2000);
        chooseLogFile(a, path);
        formChild<QCheckBox>(a, "IsWriteTo")->setChecked(true);
        a.log(QStringLiteral("new 1"));
        // Each line is complete in the file before the next is logged.
        QVERIFY(readAll(path).endsWith(QLatin1String(": new 1\n")));
        // A character outside Latin-1 and a colour: the file must hold the text as UTF-8, which
        // readAll() decodes, and the same line as the display whatever its colour.
        a.log(QStringLiteral("新 2"), Qt::red);
        const QStringList fileLines = readAll(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(fileLines.size(), 3);
        QCOMPARE(fileLines[0], QStringLiteral("old content"));
        QCOMPARE(fileLines[1], lines(a)[0]);
        QCOMPARE(fileLines[2], lines(a)[1]);
    }

    // A log file that cannot be written (a missing folder, a link planted
    // at its name) is said once, in red, with the reason; the lines are
    // still shown. Without a file name nothing is written or said.
    void unwritableFileIsSaidOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason"); // empty: no line about the file
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("directory missing")
            << QStringLiteral("/nonexistent-dir/x/log.dat") << QStringLiteral("No such file or directory");
        // The temporary folder does not exist yet when the rows are made, so {dir} stands for it
        // and is replaced in the test.
        QTest::newRow("link planted") << QStringLiteral("{dir}/linked.log")
                                      << QStringLiteral("a link stands at the file");
    }
    void unwritableFileIsSaidOnce()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString victim = dir.filePath("victim");
        {
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        name.replace(QStringLiteral("{dir}"), dir.path());
        if (name.endsWith(QLatin1String("linked.log")))
            QVERIFY(QFile::link(victim, name));
        LogArea a(nullptr, 2000);
        chooseLogFile(a, name);
        formChild<QCheckBox>(a, "IsWriteTo")->setChecked(true);
        a.log(QStringLiteral("shown"));
        a.log(QStringLiteral("shown again"));
        const QStringList got = lines(a);
        // Two messages, plus one line about the file if a reason is expected. A report for each
        // failed message would make it four.
        QCOMPARE(got.size(), reason.isEmpty() ? 2 : 3);
        QVERIFY(got[0].endsWith(QLatin1String(": shown")));
        if (!reason.isEmpty()) {
            // Compared whole, so the report carries no time stamp. It stands between the two
            // messages: the first failed write brings it, the second does not repeat it.
            QCOMPARE(got[1], QStringLiteral("Log not written to %1 : %2").arg(name, reason));
            QCOMPARE(colourOfLine(a, 1), QColor(Qt::red));
        }
        // For the planted link this shows that nothing was written through it to its target.
        QCOMPARE(readAll(victim), QStringLiteral("precious"));
    }

    void nameBeingTypedIsNotUsed()
    {
        QTemporaryDir dir;
        LogArea a(nullptr, 2000);
        chooseLogFile(a, dir.filePath("chosen.log"));
        formChild<QCheckBox>(a, "IsWriteTo")->setChecked(true);
        // Lines arriving while the user types a new name keep going to the
        // file chosen last; no file is made for a half-typed name.
        const QString target = dir.filePath("next.log");
        // Each pass adds one character to the name and logs one line, without editingFinished().
        // Even when the whole name stands in the field, the lines still belong to chosen.log.
        for (int n = 1; n <= target.size(); ++n) {
            formChild<QLineEdit>(a, "LogFileName")->setText(target.left(n));
            a.log(QStringLiteral("line %1").arg(n));
        }
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("chosen.log")});
        emit formChild<QLineEdit>(a, "LogFileName")->editingFinished();
        a.log(QStringLiteral("after"));
        QVERIFY(readAll(target).endsWith(QLatin1String(": after\n")));
        // One line for each pass of the loop and no more: "after" went to the new file alone.
        QCOMPARE(readAll(dir.filePath("chosen.log")).count(QLatin1Char('\n')), target.size());
    }

    // Lines always go at the end: a click into an old line (KeepAtEnd off)
    // or a selection leaves the old lines whole and stays where it was.
    void appendsAtEndWhateverTheCursor_data()
    {
        QTest::addColumn<bool>("keepAtEnd");
        // A line starts with a time stamp of 23 characters, so the offsets used here, up to 3 + 5
        // = 8, fall inside the stamp of line B.
        QTest::addColumn<int>("cursorAt"); // offset into line B
        QTest::addColumn<int>("selected"); // characters selected from there
        QTest::newRow("click at line start") << false << 0 << 0;
        QTest::newRow("click inside a line") << false << 7 << 0;
        QTest::newRow("selection") << false << 3 << 5;
        QTest::newRow("keep at end") << true << 7 << 0;
    }
    void appendsAtEndWhateverTheCursor()
    {
        QFETCH(bool, keepAtEnd);
        QFETCH(int, cursorAt);
        QFETCH(int, selected);
        LogArea a(nullptr, 2000);
        formChild<QCheckBox>(a, "KeepAtEnd")->setChecked(keepAtEnd);
        a.log(QStringLiteral("A"));
        a.log(QStringLiteral("B"));
        // Line B must be in the document before a cursor can be set into it.
        a.flush();
        QTextCursor c(formChild<QPlainTextEdit>(a, "LogDisp")->document()->findBlockByNumber(1));
        // The first move places the anchor and the cursor together, the second takes only the
        // cursor on, which selects the text between them. With 0 selected nothing is marked.
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, cursorAt);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, selected);
        formChild<QPlainTextEdit>(a, "LogDisp")->setTextCursor(c);
        // Kept to compare after logging. For the selection row it is the end of the selection, 8
        // characters into line B, as the cursor stands there and the anchor at 3.
        const int position = c.position();
        a.log(QStringLiteral("C"), Qt::red);
        a.log(QStringLiteral("D"));
        const QStringList got = lines(a);
        QCOMPARE(got.size(), 4);
        QVERIFY(got[0].endsWith(QLatin1String(": A")));
        QVERIFY(got[1].endsWith(QLatin1String(": B")));
        QVERIFY(got[2].endsWith(QLatin1String(": C")));
        QVERIFY(got[3].endsWith(QLatin1String(": D")));
        // The colour is that of each line, not of the text at the cursor.
        const QTextBlock red = formChild<QPlainTextEdit>(a, "LogDisp")->document()->findBlockByNumber(2);
        QCOMPARE(red.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
        const QTextBlock black = formChild<QPlainTextEdit>(a, "LogDisp")->document()->findBlockByNumber(3);
        QCOMPARE(black.begin().fragment().charFormat().foreground().color(), QColor(Qt::black));
        if (keepAtEnd) {
            // characterCount() includes the paragraph end that closes the document, so the last
            // place a cursor can stand is one less.
            QCOMPARE(formChild<QPlainTextEdit>(a, "LogDisp")->textCursor().position(),
                     formChild<QPlainTextEdit>(a, "LogDisp")->document()->characterCount() - 1);
        } else {
            QCOMPARE(formChild<QPlainTextEdit>(a, "LogDisp")->textCursor().position(), position);
            QCOMPARE(formChild<QPlainTextEdit>(a, "LogDisp")->textCursor().selectedText().size(), selected);
        }
    }

    void displayIsReadOnly()
    {
        LogArea a(nullptr, 2000);
        a.log(QStringLiteral("kept"));
        QVERIFY(formChild<QPlainTextEdit>(a, "LogDisp")->isReadOnly());
        a.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a));
        formChild<QPlainTextEdit>(a, "LogDisp")->setFocus();
        // Beyond the read-only flag, real key presses are tried. The area is shown and the display
        // given the focus first, so that the keys have a fair chance to arrive.
        QTest::keyClicks(formChild<QPlainTextEdit>(a, "LogDisp")->viewport(), QStringLiteral("typed"));
        QVERIFY(!formChild<QPlainTextEdit>(a, "LogDisp")->toPlainText().contains(QLatin1String("typed")));
        QVERIFY(lines(a).first().endsWith(QLatin1String(": kept")));
    }
};

// Widgets need a full QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(TestLogArea)
#include "tst_logarea.moc"
