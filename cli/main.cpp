#include "cli/commands.h"

#include <QCoreApplication>
#include <cstdio>
#include <functional>
#include <map>

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

static QString usage()
{
    return QStringLiteral("Usage: kestix-xafs COMMAND [ARGS...]\n\n") + elementsHelp() + spectraHelp() + lcfHelp() + zipHelp() + searchHelp()
        + QStringLiteral("\nOutput is tab-separated with one header line. Exit code 0: every input handled;\n"
                         "1: some input failed (search: the repository could not be reached); 2: usage error.\n");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const std::map<QString, std::function<int(const QStringList &)>> commands = {
        {QStringLiteral("element"), runElement},
        {QStringLiteral("edges-near"), runEdgesNear},
        {QStringLiteral("normalize"), runNormalize},
        {QStringLiteral("compare"), runCompare},
        {QStringLiteral("lcf"), runLcf},
        {QStringLiteral("zip-list"), runZipList},
        {QStringLiteral("search"), runSearch},
    };
    int rc;
    if (args.isEmpty()) {
        err() << usage();
        rc = 2;
    } else if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")
               || args.first() == QLatin1String("help")) {
        out() << usage();
        rc = 0;
    } else {
        const auto it = commands.find(args.first());
        if (it == commands.end()) {
            err() << "kestix-xafs: unknown command '" << args.first() << "'\n\n" << usage();
            rc = 2;
        } else {
            rc = it->second(args.mid(1));
        }
    }
    out().flush();
    err().flush();
    return rc;
}
