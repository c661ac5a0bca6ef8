// The collection the download benchmarks search and its server, each in a
// process of its own: kx-make-demo --bench writes N works of a real spectrum
// into a folder ("bench-0001" ...), kestix-repo serves that folder on
// loopback. Both programs' paths are given by the benchmark's build
// (KX_MAKE_DEMO_PATH, KX_REPO_PATH).
#pragma once

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The id of work `i` (from 1) of the collection.
inline QString benchWorkId(int i)
{
    return QStringLiteral("bench-%1").arg(i, 4, 10, QLatin1Char('0'));
}

// Writes the `n` works into `dir` with the spectra of `spectraDir`; with
// `slow`, a faults.json that makes every download trickle.
inline bool writeBenchCollection(const QString &makeDemo, const QString &spectraDir, int n, const QString &dir,
                                 bool slow)
{
    QProcess make;
    make.start(makeDemo, {QStringLiteral("--bench"), QString::number(n), spectraDir, dir});
    if (!make.waitForFinished(600000) || make.exitCode() != 0)
        return false;
    if (!slow)
        return true;
    QStringList entries;
    for (int i = 1; i <= n; ++i)
        entries << QStringLiteral("\"%1\": \"slow\"").arg(benchWorkId(i));
    QFile f(dir + QStringLiteral("/faults.json"));
    return f.open(QIODevice::WriteOnly) &&
        f.write(QStringLiteral("{%1}\n").arg(entries.join(QStringLiteral(", "))).toUtf8()) > 0;
}

// Starts `repo` (kestix-repo at `repoPath`) on `dir`, `extra` arguments
// before it, and reads its base URL; false when that fails within a minute.
// Its request lines go to a file, so that no pipe fills while a benchmark
// waits for another process.
inline bool startBenchRepository(QProcess &repo, const QString &repoPath, const QString &dir, const QStringList &extra,
                                 QString &baseUrl)
{
    const QString log = dir + QStringLiteral(".log");
    repo.setStandardOutputFile(log);
    repo.setStandardErrorFile(log, QIODevice::Append);
    repo.start(repoPath, QStringList{QStringLiteral("--port"), QStringLiteral("0")} + extra + QStringList{dir});
    if (!repo.waitForStarted())
        return false;
    const QRegularExpression listening(QStringLiteral(" at (http://127\\.0\\.0\\.1:\\d+)"));
    for (int i = 0; i < 600 && repo.state() == QProcess::Running; ++i) {
        QFile f(log);
        if (f.open(QIODevice::ReadOnly)) {
            const QRegularExpressionMatch m = listening.match(QString::fromUtf8(f.readLine()));
            if (m.hasMatch()) {
                baseUrl = m.captured(1);
                return true;
            }
        }
        repo.waitForFinished(100);
    }
    return false;
}
