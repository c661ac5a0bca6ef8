// Runs kestix-xafs (or another program) as a child process while this
// process's event loop keeps running, so that a repository served in-process
// answers it, and splits its tab-separated output into rows.
#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace cli {

struct Result
{
    bool finished = false; // false: the guard ended a process that hung
    int exitCode = -1;     // -1 unless the process ended normally
    QByteArray out;
    QByteArray err;

    // Output lines without the final empty one.
    QStringList lines() const
    {
        QStringList l = QString::fromUtf8(out).split(QLatin1Char('\n'));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    // Rows after the header, each split at tabs.
    QList<QStringList> rows() const
    {
        QList<QStringList> r;
        const QStringList l = lines();
        for (qsizetype i = 1; i < l.size(); ++i)
            r << l.at(i).split(QLatin1Char('\t'));
        return r;
    }
    QString outText() const { return QString::fromUtf8(out); }
    QString errText() const { return QString::fromUtf8(err); }
};

// Runs `program` with `args` in `workDir`, `input` its standard input (then
// closed). The guard only stops a process that never ends (a hang is a
// failure, not a speed measure).
inline Result run(const QString &program, const QStringList &args, const QString &workDir,
                  const QByteArray &input = QByteArray(), int guardMs = 240000)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    guard.start(guardMs);
    loop.exec();
    Result r;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    } else {
        r.finished = p.exitStatus() == QProcess::NormalExit && p.error() != QProcess::FailedToStart;
    }
    // A crash reports the signal as its code: no exit code to compare.
    if (r.finished)
        r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline const QString header =
    QStringLiteral("no\tid\tstatus\tmeta_type\tdata_name\te0_eV\tedge\tangle_deg\trank\tcached");

} // namespace cli
