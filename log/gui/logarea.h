// The log window: every log and vlog message of the application ends here as
// a time-stamped line in its sender's colour, optionally appended to a file
// at once. A search of thousands of works logs some lines per work, so the
// display (plain text, which lays out only the lines in sight) takes its
// lines once per pass of the event loop while it is shown, and those logged
// while it was hidden when it is shown.
#pragma once

#include "ui_logarea.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QTimer>

class LogArea : public QFrame
{
    Q_OBJECT

public:
    explicit LogArea(QWidget *parent = nullptr, int maxLines = 2000);

    // The lines logged, as plain text (the display takes them first).
    QString text();

public slots:
    // The display takes the lines logged since it last did.
    void flush();

    void log(const QString &msg, const QColor &c = QColor(Qt::black));
    // Shown (and written) only while Verbose is checked.
    void vlog(const QString &msg, const QColor &c = QColor(Qt::black));

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Line
    {
        QString text;
        QColor colour;
    };
    // Queues a whole line for the display.
    void append(const QString &line, const QColor &c);

    Ui_LogArea ui;
    int maxLines = 2000;
    QList<Line> pending; // logged, not yet in the display
    QTimer flushLater;
    // The check boxes' states, taken as they are toggled.
    bool writeToFile = false;
    bool verbose = false;
    bool keepAtEnd = true;
    // The log file's path as LogFileName held it when its editing last
    // finished: a name half typed while lines arrive is not used.
    QString logFilePath;
    // Why the last line could not be written to the log file; said once in
    // the display, again only when the reason changes.
    QString lastWriteError;
};
