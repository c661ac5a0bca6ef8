// athenaDump FILE.prj...: prints, for each project file, one JSON line with
// what readAthenaProjectFile made of it: the refusal (problem), the format,
// every group read (name, label, record name, shift dx in eV, energies and
// absorption) and every group skipped with its reason. Numbers are written
// in the shortest form that reads back as the same double.
#include "spectrum/athena.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>

namespace {

QJsonObject groupObject(const AthenaGroup &g)
{
    QJsonArray x;
    QJsonArray y;
    for (const QPointF &p : g.spectrum.points) {
        x.append(p.x());
        y.append(p.y());
    }
    return QJsonObject{{QStringLiteral("name"), g.name},
                       {QStringLiteral("label"), g.label},
                       {QStringLiteral("record"), g.recordName},
                       {QStringLiteral("dx"), g.spectrum.dx},
                       {QStringLiteral("x"), x},
                       {QStringLiteral("y"), y}};
}

QJsonObject projectObject(const QString &path, const AthenaProject &p)
{
    QJsonArray groups;
    for (const AthenaGroup &g : p.groups)
        groups.append(groupObject(g));
    QJsonArray skipped;
    for (const AthenaSkip &s : p.skipped)
        skipped.append(QJsonObject{{QStringLiteral("name"), s.name},
                                   {QStringLiteral("record"), s.recordName},
                                   {QStringLiteral("reason"), s.reason}});
    return QJsonObject{{QStringLiteral("file"), path},
                       {QStringLiteral("format"), p.format},
                       {QStringLiteral("problem"), p.problem},
                       {QStringLiteral("groups"), groups},
                       {QStringLiteral("skipped"), skipped}};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList files = QCoreApplication::arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: athenaDump FILE.prj...\n");
        return 2;
    }
    for (const QString &path : files) {
        const QByteArray line =
            QJsonDocument(projectObject(path, readAthenaProjectFile(path))).toJson(QJsonDocument::Compact);
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fputc('\n', stdout);
    }
    return 0;
}
