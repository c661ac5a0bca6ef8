#include "log/gui/logarea.h"

#include "comLib/plaintext.h"
#include "comLib/safefile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QShowEvent>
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
    this->maxLines = maxLines;
    // The boxes show the area's choices and edit them.
    ui.IsWriteTo->setChecked(writeToFile);
    ui.Verbose->setChecked(verbose);
    ui.KeepAtEnd->setChecked(keepAtEnd);
    connect(ui.IsWriteTo, &QCheckBox::toggled, this, [this](bool on) { writeToFile = on; });
    connect(ui.Verbose, &QCheckBox::toggled, this, [this](bool on) { verbose = on; });
    connect(ui.KeepAtEnd, &QCheckBox::toggled, this, [this](bool on) { keepAtEnd = on; });
    flushLater.setSingleShot(true);
    connect(&flushLater, &QTimer::timeout, this, &LogArea::flush);
}

QString LogArea::text()
{
    flush();
    return ui.LogDisp->toPlainText();
}

void LogArea::flush()
{
    flushLater.stop();
    if (pending.isEmpty())
        return;
    // Every line goes at the end of the document, whatever the user's cursor
    // or selection in the display: a cursor of its own writes them there,
    // all in one edit.
    QTextCursor end(ui.LogDisp->document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    QTextCharFormat format;
    for (const Line &l : std::as_const(pending)) {
        format.setForeground(l.colour);
        end.insertText(l.text + QLatin1Char('\n'), format);
    }
    end.endEditBlock();
    pending.clear();
    if (keepAtEnd)
        ui.LogDisp->moveCursor(QTextCursor::End);
}

void LogArea::showEvent(QShowEvent *event)
{
    flush();
    QFrame::showEvent(event);
}

void LogArea::append(const QString &line, const QColor &c)
{
    // The display takes the lines once per pass of the event loop while it
    // is shown, and when it is shown: laying out lines nobody sees would
    // cost a search of thousands of works more than its reading. Lines
    // beyond the limit would leave the display at once, so they are let go.
    pending.append({line, c});
    if (pending.size() > maxLines)
        pending.removeFirst();
    if (isVisible() && !flushLater.isActive())
        flushLater.start(0);
}

void LogArea::log(const QString &msg, const QColor &c)
{
    // One message is one line: a line end or a right-to-left override in a
    // name from outside is shown as an escape, never as a line of its own.
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz: ")) + escapeControls(msg);
    append(line, c);

    if (writeToFile && !logFilePath.isEmpty()) {
        // Opened and closed per line, so the file can be read or moved
        // between lines; never through a link planted at its name.
        const WriteResult w = appendToFile(logFilePath, (line + QLatin1Char('\n')).toUtf8());
        if (!w.ok && w.error != lastWriteError) {
            lastWriteError = w.error;
            append(tr("Log not written to %1 : %2").arg(w.path, w.error), QColor(Qt::red));
        } else if (w.ok) {
            lastWriteError.clear();
        }
    }
}

void LogArea::vlog(const QString &msg, const QColor &c)
{
    if (verbose)
        log(msg, c);
}
