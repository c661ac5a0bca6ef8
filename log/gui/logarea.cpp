#include "log/gui/logarea.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCharFormat>
#include <QTextCursor>

LogArea::LogArea(QWidget *parent, int maxLines) : QFrame(parent)
{
    ui.setupUi(this);
    const QString name =
        QStringLiteral("log-%1.dat").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd-hhmmss")));
    ui.LogFileName->setText(QFileInfo(QDir::current(), name).absoluteFilePath());
    logFilePath = ui.LogFileName->text();
    connect(ui.LogFileName, &QLineEdit::editingFinished, this, [this] { logFilePath = ui.LogFileName->text(); });
    // Every line ends with a line feed, so the document always has one empty
    // block after the newest line; it does not count as a line.
    ui.LogDisp->document()->setMaximumBlockCount(maxLines + 1);
    followEnd.setSingleShot(true);
    connect(&followEnd, &QTimer::timeout, this, [this] {
        if (ui.KeepAtEnd->isChecked())
            ui.LogDisp->moveCursor(QTextCursor::End);
    });
}

QString LogArea::text() const
{
    return ui.LogDisp->toPlainText();
}

void LogArea::log(const QString &msg, const QColor &c)
{
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz: ")) + msg;
    // Every line goes at the end of the document, whatever the user's cursor
    // or selection in the display: a cursor of its own writes it there.
    QTextCursor end(ui.LogDisp->document());
    end.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(c);
    end.insertText(line + QLatin1Char('\n'), format);
    // The display follows the end once for all the lines of one pass of the
    // event loop: moving its cursor costs more than writing a line.
    if (ui.KeepAtEnd->isChecked() && !followEnd.isActive())
        followEnd.start(0);

    if (ui.IsWriteTo->isChecked()) {
        // Opened and closed per line, so the file can be read or moved between lines.
        QFile f(logFilePath);
        if (!logFilePath.isEmpty() && f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            f.write((line + QLatin1Char('\n')).toUtf8());
    }
}

void LogArea::vlog(const QString &msg, const QColor &c)
{
    if (ui.Verbose->isChecked())
        log(msg, c);
}
