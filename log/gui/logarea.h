// The log window: every log and vlog message of the application ends here as
// a time-stamped line in its sender's colour, optionally appended to a file.
// The lines are kept in a plain-text display, which lays out only the lines
// in sight: a search of thousands of works logs some lines per work.
#pragma once

#include "ui_logarea.h"

#include <QColor>
#include <QFrame>
#include <QTimer>

class LogArea : public QFrame
{
    Q_OBJECT

public:
    explicit LogArea(QWidget *parent = nullptr, int maxLines = 2000);

    // The lines shown, as plain text.
    QString text() const;

public slots:
    void log(const QString &msg, const QColor &c = QColor(Qt::black));
    // Shown (and written) only while Verbose is checked.
    void vlog(const QString &msg, const QColor &c = QColor(Qt::black));

private:
    Ui_LogArea ui;
    QTimer followEnd; // KeepAtEnd moves the display to the newest line
    // The log file's path as LogFileName held it when its editing last
    // finished: a name half typed while lines arrive is not used.
    QString logFilePath;
};
