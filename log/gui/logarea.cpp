#include "log/gui/logarea.h"

#include "comLib/plaintext.h"
#include "comLib/safefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCharFormat>
#include <QTextCursor>

LogArea::LogArea(QWidget *parent, int maxLines) : QFrame(parent)
{
    setupUi(this);
    const QString name =
        QStringLiteral("log-%1.dat").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-hhmmss")));
    LogFileName->setText(QFileInfo(QDir::current(), name).absoluteFilePath());
    logFilePath = LogFileName->text();
    connect(LogFileName, &QLineEdit::editingFinished, this, [this] { logFilePath = LogFileName->text(); });
    // Every line ends with a line feed, so the document always has one empty
    // block after the newest line; it does not count as a line.
    LogDisp->document()->setMaximumBlockCount(maxLines + 1);
}

void LogArea::log(const QString &msg, const QColor &c)
{
    // One message is one line: a line end or a right-to-left override in a
    // name from outside is shown as an escape, never as a line of its own.
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz: ")) + escapeControls(msg);
    // Every line goes at the end of the document, whatever the user's cursor
    // or selection in the display: a cursor of its own writes it there.
    QTextCursor end(LogDisp->document());
    end.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(c);
    end.insertText(line + QLatin1Char('\n'), format);
    if (KeepAtEnd->isChecked())
        LogDisp->moveCursor(QTextCursor::End);

    if (IsWriteTo->isChecked() && !logFilePath.isEmpty()) {
        // Opened and closed per line, so the file can be read or moved
        // between lines; never through a link planted at its name.
        const WriteResult w = appendToFile(logFilePath, (line + QLatin1Char('\n')).toUtf8());
        if (!w.ok && w.error != lastWriteError) {
            lastWriteError = w.error;
            const QString failure = tr("Log not written to %1 : %2").arg(w.path, w.error);
            QTextCursor at(LogDisp->document());
            at.movePosition(QTextCursor::End);
            QTextCharFormat red;
            red.setForeground(QColor(Qt::red));
            at.insertText(failure + QLatin1Char('\n'), red);
        } else if (w.ok) {
            lastWriteError.clear();
        }
    }
}

void LogArea::vlog(const QString &msg, const QColor &c)
{
    if (Verbose->isChecked())
        log(msg, c);
}
