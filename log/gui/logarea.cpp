#include "log/gui/logarea.h"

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
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz: ")) + msg;
    // Every line goes at the end of the document, whatever the user's cursor
    // or selection in the display: a cursor of its own writes it there.
    QTextCursor end(LogDisp->document());
    end.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(c);
    end.insertText(line + QLatin1Char('\n'), format);
    if (KeepAtEnd->isChecked())
        LogDisp->moveCursor(QTextCursor::End);

    if (IsWriteTo->isChecked()) {
        // Opened and closed per line, so the file can be read or moved between lines.
        QFile f(logFilePath);
        if (!logFilePath.isEmpty() && f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            f.write((line + QLatin1Char('\n')).toUtf8());
    }
}

void LogArea::vlog(const QString &msg, const QColor &c)
{
    if (Verbose->isChecked())
        log(msg, c);
}
