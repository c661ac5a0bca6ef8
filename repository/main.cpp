// kestix-repo: serves a collection folder as a repository on 127.0.0.1, for
// the tests and the demo. Without a folder it serves the demo collection
// that the build generates, 5 documents a page. It prints the base URL once
// it listens, then one line per request answered (time, status, request,
// downloads open at once, the bytes of the body sent).
#include "repository/server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

namespace {

// Made on first use and then shared by all calls. The stream keeps text in its own buffer, so a
// line that must be seen while the server runs needs a flush() after it; the rest goes out when
// the static is destroyed at exit.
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

const char *const kUsage =
    "Usage: kestix-repo [--port N] [--page-size N] [--slow-ms N] [--catalog-fault NAME] [--no-validators] [DIR]\n"
    "Serves the collection folder DIR on 127.0.0.1 (default: the demo collection,\n"
    "5 documents a page).\n"
    "  DIR/catalog.json   array of catalog documents\n"
    "  DIR/works/ID.zip   the archive of work ID\n"
    "  DIR/faults.json    optional: {\"ID\": "
    "\"500\"|\"404\"|\"not-zip\"|\"cut\"|\"reset\"|\"slow\"|\"stall\"|\"empty\"|\"chunked\"|\n"
    "                     \"drip\"|\"endless-headers\"|\"many-headers\"|\"huge-headers\"|\"redirect\"|\n"
    "                     \"redirect-scheme\"|\"redirect-file\"}\n"
    "  --port N           port to listen on (default 8642; 0 picks a free one)\n"
    "  --page-size N      documents per catalog page (default 10; 5 for the demo)\n"
    "  --slow-ms N        how long a slow download trickles (default 3000)\n"
    "  --catalog-fault NAME  how catalog pages misbehave: stuck (always page 1 of 5),\n"
    "                     endless (never the last page), not-json, 500, drip (a byte a second)\n"
    "  --no-validators    send no ETag or Last-Modified and answer every conditional\n"
    "                     request in full (by default catalog pages and archives carry\n"
    "                     both, and a request naming them is answered 304 Not Modified)\n";

// Reads the number after option `name`; false (after a message) when it is
// missing or out of range.
bool takeNumber(const QStringList &args, qsizetype &i, int low, int high, int &value)
{
    // `ok` stays false when the option is the last argument, so a missing number and one that
    // toInt cannot read end in the same message.
    bool ok = false;
    if (i + 1 < args.size())
        value = args.at(i + 1).toInt(&ok);
    // Both bounds are allowed values: with 0 to 65535, 65535 passes and 65536 is refused. `value`
    // may already have been overwritten here, so after a false return the caller must not use it.
    if (!ok || value < low || value > high) {
        err() << "kestix-repo: " << args.at(i) << " needs a number from " << low << " to " << high << "\n";
        return false;
    }
    // Steps onto the number, so that the caller's loop goes on behind it. This comes after the
    // message above, which still needs `i` to name the option.
    ++i;
    return true;
}

// The demo collection: the installed one beside the program, else the one
// the build generated.
QString demoCollection()
{
    // The installed place is given relative to the program's own directory, not the working
    // directory. applicationDirPath() needs a QCoreApplication, so main() calls this only after it
    // has made one.
    const QString installed =
        QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(KX_DEMO_FROM_BIN)));
    // The catalog file itself is looked for: a folder without it does not count as installed.
    if (QFileInfo(installed + QStringLiteral("/catalog.json")).isFile())
        return installed;
    return QStringLiteral(KX_DEMO_COLLECTION_DIR);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Drops the program name, so that index 0 is the first real argument.
    const QStringList args = app.arguments().mid(1);
    int port = RepositoryServer::defaultPort;
    // 0 means "not given". The option accepts 1 to 1000, so no user value can be mistaken for it.
    int pageSize = 0;
    int slowMs = 3000;
    CatalogFault catalogFault = CatalogFault::None;
    bool sendValidators = true;
    QString dir = demoCollection();
    bool haveDir = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        bool ok = true;
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            out() << kUsage;
            return 0;
        } else if (a == QLatin1String("--port")) {
            ok = takeNumber(args, i, 0, 65535, port);
        } else if (a == QLatin1String("--page-size")) {
            ok = takeNumber(args, i, 1, 1000, pageSize);
        } else if (a == QLatin1String("--slow-ms")) {
            ok = takeNumber(args, i, 0, 600000, slowMs);
        } else if (a == QLatin1String("--no-validators")) {
            sendValidators = false;
        } else if (a == QLatin1String("--catalog-fault")) {
            // The size test must come first, since args.at() may not be called past the end. `i`
            // moves on only when the name was recognised.
            if (i + 1 >= args.size() || !catalogFaultFromName(args.at(i + 1), catalogFault)) {
                err() << "kestix-repo: --catalog-fault needs one of stuck, endless, not-json, 500, drip\n";
                ok = false;
            } else {
                ++i;
            }
        } else if (a.startsWith(QLatin1Char('-')) || haveDir) {
            err() << "kestix-repo: unexpected argument '" << a << "'\n" << kUsage;
            ok = false;
        } else {
            // Only the first plain argument is taken as the folder; a second one meets haveDir in
            // the branch above and is refused.
            dir = a;
            haveDir = true;
        }
        // The message is already in the stream. Status 2 stands for a bad command line, 1 further
        // down for a collection that does not load or a port that cannot be opened.
        if (!ok) {
            err().flush();
            return 2;
        }
    }

    // Decided after the loop, because the default depends on whether a folder was named and the
    // options may come in any order.
    if (pageSize == 0)
        pageSize = haveDir ? 10 : 5;

    RepositoryServer server;
    server.pageSize = pageSize;
    server.slowDurationMs = slowMs;
    server.catalogFault = catalogFault;
    server.sendValidators = sendValidators;
    QString error;
    // Loaded before listening, so that no client can connect to a server that has no documents
    // yet.
    if (!server.collection.loadFolder(dir, &error)) {
        err() << "kestix-repo: " << error << "\n";
        err().flush();
        return 1;
    }
    // The cast loses nothing, since takeNumber has kept the port within 0 to 65535.
    if (!server.listen(quint16(port))) {
        err() << "kestix-repo: cannot listen on 127.0.0.1:" << port << ": " << server.errorString() << "\n";
        err().flush();
        return 1;
    }
    QObject::connect(&server, &RepositoryServer::requestHandled, [](const RequestRecord &r) {
        out() << r.time.toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz")) << '\t' << r.status << '\t' << r.method << ' '
              << r.target << "\topen downloads " << r.openDownloads << "\tbody " << r.bodyBytes << " bytes\n";
        // Flushed per request, so that a reader on a pipe sees each line as it happens and not
        // when the buffer fills.
        out().flush();
    });
    // baseUrl() asks the listener for its port, so after --port 0 this line tells the port that
    // was really picked. It must therefore follow listen().
    out() << "kestix-repo: serving " << QFileInfo(dir).absoluteFilePath() << " ("
          << server.collection.documents().size() << " documents) at " << server.baseUrl() << "\n";
    out().flush();
    return app.exec();
}
