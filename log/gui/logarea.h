// The log window: every log and vlog message of the application ends here as
// a time-stamped line in its sender's colour, optionally appended to a file.
#pragma once

#include "ui_logarea.h"

#include <QColor>
#include <QFrame>

class LogArea : public QFrame, public Ui_LogArea
{
    Q_OBJECT

public:
    explicit LogArea(QWidget *parent = nullptr, int maxLines = 2000);

public slots:
    void log(const QString &msg, const QColor &c = QColor(Qt::black));
    // Shown (and written) only while Verbose is checked.
    void vlog(const QString &msg, const QColor &c = QColor(Qt::black));

private:
    // The log file's path as LogFileName held it when its editing last
    // finished: a name half typed while lines arrive is not used.
    QString logFilePath;
    // Why the last line could not be written to the log file; said once in
    // the display, again only when the reason changes.
    QString lastWriteError;
};
