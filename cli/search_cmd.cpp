// search: the whole pipeline of the main window without a display. The same
// catalog query and page chain, the same download queue and limit, the same
// reading of every download (unpacking, metadata, data file, spectrum, edge
// window, normalisation) and, with --target, the same alignment and ranking
// as Compare, then one row per work.
#include "cli/commands.h"
#include "cli/spectrum_input.h"
#include "comLib/plaintext.h"
#include "comLib/safefile.h"

#include "config/config.h"
#include "config/configcheck.h"
#include "config/startup.h"
#include "elements/xraydata.h"
#include "search/catalog.h"
#include "spectrum/compare.h"
#include "spectrum/ranking.h"
#include "spectrum/spectrum.h"
#include "work/budget.h"
#include "work/download.h"
#include "work/methods.h"
#include "work/reading.h"
#include "work/saving.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <vector>

namespace {

const QString kCommand = QStringLiteral("search");
// How often the run looks whether an interrupt or termination signal came (ms).
constexpr int kSignalPollMs = 100;

// The signal that asks the run to stop, 0 while none came. Only set by the
// handler; the run polls it on its event loop.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void onStopSignal(int signal)
{
    stopSignal = signal;
}
// Edge items of the search form, in its order.
const QStringList kEdges{QStringLiteral("K"), QStringLiteral("L3"), QStringLiteral("L2"), QStringLiteral("L1"),
                         QStringLiteral("L")};
// The range of the "Max. DLs" spin box.
constexpr int kMinDownloads = 1;
constexpr int kMaxDownloads = 10;

struct Options
{
    QString repository; // empty: the configured one
    QString configFile;
    bool hasConfigFile = false;
    QString element;
    bool hasElement = false;
    QString edge = QStringLiteral("K");
    QString words;
    bool any = false;     // --or
    int maxDownloads = 0; // 0: configured
    QString saveDir;
    QString target;
    bool align = false;
    double before = 50.0;
    double after = 150.0;
    bool hasGrid = false; // --before or --after given
    int top = 5;
    bool hasTop = false;
    double threshold = 0.8;
    bool hasThreshold = false;
    bool verbose = false;
    int stallMs = 0; // --stall-timeout in ms; 0: configured
    // How data files are read: by their column labels unless READ_COLUMNS
    // or --columns says first-two, as the window reads them.
    ColumnRule columns = ColumnRule::Labels;
    bool hasColumns = false;
    QString diagnostics; // --diagnostics DIR; empty: the data folder's
    TableOptions table;  // --format, --no-header
};

// One work found by the search, and what its download gave.
struct FoundWork
{
    int no = 0;
    QString id;
    QString zipUrl;
    QString tag;
    WorkEdge readAt;          // the element and edge it is read at
    QList<ZipMember> members; // the members a save writes, kept for --save-dir only
    MemberHold memberHold;    // their bytes, of the bound for all works
    DataNameFlags flags;
    // Kept only when the ranking or a save needs it; e0 and normalised are
    // all the rows need.
    std::unique_ptr<XafsSpectrum> spectrum;
    double e0 = 0.0;
    bool normalised = false;
    ReplyOutcome outcome;
    QString aName;
    QString hole;
    QString edgeLabel = QStringLiteral("--");
    QString angle;             // as the window's Similarity field and log show it
    double angleDegrees = 0.0; // the number the rows print
    QString rank;
};

void usageError(const QString &message)
{
    ::usageError(searchSyntax(), message);
}

// Takes the parsed options of search; false (after a message) on a usage
// error.
bool parseOptions(const ParsedArgs &parsed, Options &o)
{
    if (!parsed.operands.isEmpty()) {
        usageError(QStringLiteral("unexpected argument '%1'").arg(parsed.operands.first()));
        return false;
    }
    for (const auto &option : parsed.given) {
        const QString &name = option.first;
        const QString &value = option.second;
        if (name == QLatin1String("--or")) {
            o.any = true;
            continue;
        }
        if (name == QLatin1String("--align")) {
            o.align = true;
            continue;
        }
        if (name == QLatin1String("--verbose")) {
            o.verbose = true;
            continue;
        }
        if (name == QLatin1String("--repository")) {
            o.repository = value;
        } else if (name == QLatin1String("-c")) {
            o.configFile = value;
            o.hasConfigFile = true;
        } else if (name == QLatin1String("--element")) {
            o.element = value;
            o.hasElement = true;
        } else if (name == QLatin1String("--edge")) {
            if (!kEdges.contains(value)) {
                usageError(QStringLiteral("--edge must be one of K, L1, L2, L3, L, not '%1'").arg(value));
                return false;
            }
            o.edge = value;
        } else if (name == QLatin1String("--columns")) {
            if (value != QLatin1String("labels") && value != QLatin1String("first-two")) {
                usageError(QStringLiteral("--columns must be labels or first-two, not '%1'").arg(value));
                return false;
            }
            o.columns = value == QLatin1String("labels") ? ColumnRule::Labels : ColumnRule::FirstTwo;
            o.hasColumns = true;
        } else if (name == QLatin1String("--stall-timeout")) {
            if (!stallTimeoutFromText(value, o.stallMs)) {
                usageError(QStringLiteral("--stall-timeout needs a number of seconds above 0, not '%1'").arg(value));
                return false;
            }
        } else if (name == QLatin1String("--words")) {
            o.words = value;
        } else if (name == QLatin1String("--save-dir")) {
            if (value.isEmpty()) {
                usageError(QStringLiteral("--save-dir needs a directory"));
                return false;
            }
            o.saveDir = value;
        } else if (name == QLatin1String("--diagnostics")) {
            if (value.isEmpty()) {
                usageError(QStringLiteral("--diagnostics needs a directory"));
                return false;
            }
            o.diagnostics = value;
        } else if (name == QLatin1String("--target")) {
            if (value.isEmpty()) {
                usageError(QStringLiteral("--target needs a file"));
                return false;
            }
            o.target = value;
        } else if (name == QLatin1String("--max-downloads") || name == QLatin1String("--top")) {
            bool ok = false;
            const int n = value.toInt(&ok, 10);
            const bool downloads = name == QLatin1String("--max-downloads");
            if (!ok || (downloads && (n < kMinDownloads || n > kMaxDownloads)) || (!downloads && n < 0)) {
                usageError(downloads ? QStringLiteral("--max-downloads needs a whole number from %1 to %2, not '%3'")
                                           .arg(kMinDownloads)
                                           .arg(kMaxDownloads)
                                           .arg(value)
                                     : QStringLiteral("--top needs a whole number of 0 or more, not '%1'").arg(value));
                return false;
            }
            if (downloads) {
                o.maxDownloads = n;
            } else {
                o.top = n;
                o.hasTop = true;
            }
        } else {
            double number = 0.0;
            if (!toNumber(value, number)) {
                usageError(QStringLiteral("%1 needs a number, not '%2'").arg(name, value));
                return false;
            }
            if (name == QLatin1String("--before")) {
                o.before = number;
                o.hasGrid = true;
            } else if (name == QLatin1String("--after")) {
                o.after = number;
                o.hasGrid = true;
            } else {
                o.threshold = number;
                o.hasThreshold = true;
            }
        }
    }
    if (o.target.isEmpty() && (o.align || o.hasTop || o.hasThreshold || o.hasGrid)) {
        usageError(QStringLiteral("--align, --before, --after, --top and --threshold need --target"));
        return false;
    }
    return true;
}

// "http" or "https" with a host; the address without trailing slashes.
bool checkRepository(QString &url)
{
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    const QUrl u(url, QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || u.host().isEmpty() ||
        u.hasQuery() || u.hasFragment()) {
        usageError(QStringLiteral("--repository needs an http:// or https:// address with a host, not '%1'").arg(url));
        return false;
    }
    return true;
}

class SearchRun : public QObject
{
public:
    SearchRun(const Options &o, const ResolveRules &rules, const Methods &methods, const QString &baseUrl,
              int maxDownloads)
        : o(o),
          rules(rules),
          methods(methods),
          baseUrl(baseUrl),
          maxDownloads(maxDownloads),
          instanceName(QStringLiteral("kestix-xafs-%1").arg(QCoreApplication::applicationPid()))
    { }

    // Reads the target as a dropped file; false (after a message) when it
    // cannot be read or does not normalise.
    bool readTarget();
    // The reading alone: of standard input ("-") or of the file.
    bool readStandardTarget();
    bool readTargetFile();
    // Runs the search to its end; returns the exit code.
    int run();

private:
    void log(const QString &line, bool verbose = false);
    void requestPage(int pageNo);
    void catalogReplied(QNetworkReply *reply);
    void startNextDownload();
    void downloadReplied(QNetworkReply *reply, QNetworkAccessManager *manager, size_t index);
    QNetworkAccessManager *idleManager();
    void finishIfDone();
    // A signal asked to stop: no further request, the running ones aborted.
    void stop(int signal);
    void rank();
    // Saves every work read; false when a save was refused or failed.
    bool save();
    void printRows();

    const Options o;
    const ResolveRules rules;
    const Methods methods;
    const QString baseUrl;
    const int maxDownloads;
    const QString instanceName;
    QString diagnosticsDir; // where diagnostic files of works that fail to read go
    QString elemName;
    QString edgeName;
    QString joined;      // the query's phrases, joined
    QString currentEdge; // what the viewer's edge list shows

    // Whether the spectrum of a work read is kept after its row is known.
    bool keepsSpectrum(const FoundWork &w) const;
    // Lets go of the network manager of a reply that went bad.
    void retireManager(QNetworkAccessManager *manager, const ReceivedBody &received);

    ReplyLimits limits; // of every reply, the body cap aside
    std::unique_ptr<QNetworkAccessManager> catalogNet = std::make_unique<QNetworkAccessManager>();
    // One manager per download running at once: a manager opens only a few
    // connections to one host, which would cap the queue's limit.
    std::vector<std::unique_ptr<QNetworkAccessManager>> managers;
    QList<QNetworkAccessManager *> idleManagers;
    PageChain chain;
    DownloadQueue<size_t> queue;
    std::vector<std::unique_ptr<FoundWork>> works;
    QEventLoop loop;
    bool chainEnded = false;
    bool firstReply = true;
    bool unreachable = false;
    int stoppedBy = 0; // the signal that stopped the run, 0: none
    QTimer signalPoll;
    QString unreachableReason;

    XafsSpectrum targetSpectrum;
    EdgeSetup targetEdge;
};

void SearchRun::log(const QString &line, bool verbose)
{
    if (verbose && !o.verbose)
        return;
    // One line per message, whatever the names in it hold.
    err() << QDateTime::currentDateTime().toString(QStringLiteral("yy/MM/dd hh:mm:ss.zzz: ")) << escapeControls(line)
          << '\n';
}

bool SearchRun::readTarget()
{
    if (o.target == QLatin1String("-")) {
        if (!readStandardTarget())
            return false;
    } else if (!readTargetFile()) {
        return false;
    }
    // As a dropped file: element and edge from its steepest rise.
    targetEdge = setUpEdge(targetSpectrum, QString(), QString(), false, QStringLiteral("K"), methods.naming);
    if (!targetSpectrum.normalised) {
        usageError(QStringLiteral("--target %1: the spectrum does not normalise").arg(o.target));
        return false;
    }
    return true;
}

bool SearchRun::readStandardTarget()
{
    QString why;
    applyReadMethods(methods, targetSpectrum);
    if (!readStandardInput(targetSpectrum, why)) {
        usageError(QStringLiteral("--target -: %1").arg(why));
        return false;
    }
    return true;
}

bool SearchRun::readTargetFile()
{
    // A group of an Athena project: FILE.prj:NAME, or FILE.prj of one group.
    const std::vector<std::unique_ptr<SpectrumInput>> named = openInputs(QStringLiteral("search"), {o.target});
    if (!named.empty() && named.front()->opened) {
        QString why = named.front()->error;
        if (why.isEmpty() && named.size() > 1)
            why = QStringLiteral("the project holds %1 groups: name one as FILE.prj:NAME").arg(named.size());
        if (!why.isEmpty()) {
            usageError(QStringLiteral("--target %1: %2").arg(o.target, why));
            return false;
        }
        targetSpectrum = named.front()->spectrum;
        applyReadMethods(methods, targetSpectrum);
        return true;
    }
    const QFileInfo info(o.target);
    if (!info.exists() || info.isDir()) {
        usageError(
            QStringLiteral("--target %1: %2")
                .arg(o.target, info.exists() ? QStringLiteral("is a directory") : QStringLiteral("no such file")));
        return false;
    }
    applyReadMethods(methods, targetSpectrum);
    if (!targetSpectrum.readFile(o.target)) {
        // In the words of every other command.
        const QString problem = fileProblem(o.target);
        usageError(QStringLiteral("--target %1: %2")
                       .arg(o.target,
                            !problem.isEmpty()                            ? problem
                                : !targetSpectrum.readProblem().isEmpty() ? targetSpectrum.readProblem()
                                                                          : QStringLiteral("no spectrum read")));
        return false;
    }
    return true;
}

int SearchRun::run()
{
    SearchForm form;
    form.element = o.hasElement ? o.element : config.value(QStringLiteral("ELEMENT_NAME"), QStringLiteral("Cu"));
    // As the window's element field: "fe", "FE" and "26" search as "Fe";
    // other text is searched as it is, and its works get no edge.
    const ElementRecord r =
        o.hasElement ? xrayData().resolveTypedElement(form.element) : xrayData().resolveElement(form.element);
    if (!r.name.isEmpty())
        form.element = r.name;
    else if (o.hasElement && !form.element.simplified().isEmpty())
        log(QStringLiteral("\"%1\" names no element: the works found get no edge").arg(form.element.simplified()));
    form.edge = o.edge;
    form.additional = o.words;
    form.allRequired = !o.any;
    elemName = r.name;
    edgeName = form.edge;
    if (!elemName.isEmpty())
        currentEdge = QStringLiteral("%1 %2").arg(elemName, edgeName);

    // The edge the ranking compares at is known before the search: the
    // target's when it names one.
    if (!o.target.isEmpty() && !targetEdge.aName.isEmpty() && !targetEdge.hole.isEmpty())
        currentEdge = QStringLiteral("%1 %2").arg(targetEdge.aName, targetEdge.hole);
    limits = ReplyLimits::configured();
    if (o.stallMs > 0)
        limits.stallMs = o.stallMs;
    chain = PageChain(PageChain::defaultMaxPages, PageChain::configuredMaxWorks());

    const SearchQuery query = buildSearchQuery(form);
    for (const QString &line : query.logLines)
        log(line);
    diagnosticsDir = o.diagnostics.isEmpty()
        ? diagnosticsFolder(config.value(QStringLiteral("DATA_DIR"), userDataFolder()))
        : o.diagnostics;
    if (const WriteResult folder = makeOwnFolder(diagnosticsDir); !folder.ok)
        diagnose(kCommand, folder.path, QStringLiteral("no diagnostic files: %1").arg(folder.error));
    log(QCoreApplication::translate("Searcher", "Diagnostic files of works that fail to read go to %1")
            .arg(diagnosticsDir));
    joined = query.joined;
    requestPage(chain.start());
    // Interrupted or terminated, the run still ends with the rows of what
    // it read.
    stopSignal = 0;
    const auto oldInt = std::signal(SIGINT, onStopSignal);
    const auto oldTerm = std::signal(SIGTERM, onStopSignal);
    connect(&signalPoll, &QTimer::timeout, this, [this]() {
        if (stopSignal != 0)
            stop(stopSignal);
    });
    signalPoll.start(kSignalPollMs);
    loop.exec();
    signalPoll.stop();
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);

    if (stoppedBy != 0) {
        diagnose(kCommand,
                 QStringLiteral("stopped by signal %1; the rows of the works read so far follow").arg(stoppedBy));
        printRows();
        return 128 + stoppedBy;
    }
    if (unreachable) {
        diagnose(kCommand,
                 QStringLiteral("the repository at %1 could not be reached: %2").arg(baseUrl, unreachableReason));
        printRows();
        return 1;
    }
    if (!o.target.isEmpty())
        rank();
    const bool saved = o.saveDir.isEmpty() || save();
    printRows();
    // Works that were found and not read are named; when none was read,
    // the search failed.
    int read = 0;
    for (const auto &w : works) {
        if (w->outcome.state == ReadState::NotRead)
            diagnose(kCommand, w->id,
                     QStringLiteral("not read: %1")
                         .arg(!w->outcome.failure.isEmpty() ? w->outcome.failure : w->outcome.dataFileLabel));
        else
            ++read;
    }
    // A save that was refused or failed fails the run too (each is named in
    // the log).
    return (works.empty() || read > 0) && saved ? kExitDone : kExitFailed;
}

void SearchRun::requestPage(int pageNo)
{
    const QString address = catalogPageAddress(baseUrl, joined, pageNo);
    log(searchCatalogLogLine(instanceName, address));
    ReplyLimits catalogLimits = limits;
    catalogLimits.bodyCap = kMaxCatalogBytes;
    QNetworkReply *reply = getWatched(*catalogNet, catalogPageUrl(address), catalogLimits);
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { catalogReplied(reply); });
}

void SearchRun::catalogReplied(QNetworkReply *reply)
{
    reply->deleteLater();
    const ReceivedBody received = receivedBody(reply);
    const int error = received.networkError;
    log(catalogReplyLogLine(instanceName, error));
    if (error != 0)
        log(QStringLiteral("Searcher : Reply Error Text : %1 : %2").arg(instanceName, received.errorString));
    for (const QString &line : catalogReplyNoteLines(instanceName, received.notes, received.endReason))
        log(line);
    if (received.abandoned)
        log(QStringLiteral("Searcher : Catalog Reply Over %2 Bytes Abandoned : %1")
                .arg(instanceName)
                .arg(kMaxCatalogBytes));
    if (replyWentBad(received)) {
        retireNetworkManager(catalogNet.release(), received);
        catalogNet = std::make_unique<QNetworkAccessManager>();
    }
    CatalogPage page = parseCatalogPage(received.body);
    if (firstReply && (error != 0 || !page.isJson)) {
        unreachable = true;
        unreachableReason = !received.endReason.isEmpty() ? received.endReason
            : error != 0                                  ? received.errorString
                                                          : QStringLiteral("the reply is no JSON catalog");
    }
    firstReply = false;
    const QString docsLine = catalogDocsLogLine(instanceName, page);
    if (!docsLine.isEmpty())
        log(docsLine);
    for (const QString &line : chain.admitWorks(page, instanceName))
        log(line);

    for (const QJsonObject &d : page.datasets) {
        auto w = std::make_unique<FoundWork>();
        w->no = int(works.size()) + 1;
        w->id = d.value(QStringLiteral("id")).toString();
        w->zipUrl = downloadUrl(baseUrl, w->id);
        w->readAt = foundWorkEdge(d, elemName, edgeName, !o.any);
        works.push_back(std::move(w));
        if (queue.enqueue(works.size() - 1, maxDownloads))
            startNextDownload();
    }

    const PageDecision next = chain.afterReply(page, error, instanceName);
    if (!next.logLine.isEmpty())
        log(next.logLine);
    if (next.more() && stoppedBy == 0) {
        requestPage(next.nextPage);
        return;
    }
    chainEnded = true;
    finishIfDone();
}

QNetworkAccessManager *SearchRun::idleManager()
{
    if (!idleManagers.isEmpty())
        return idleManagers.takeLast();
    managers.push_back(std::make_unique<QNetworkAccessManager>());
    return managers.back().get();
}

void SearchRun::startNextDownload()
{
    const auto next = queue.takeNext(instanceName);
    if (!next)
        return;
    FoundWork &w = *works.at(next->item);
    w.tag = next->tag;
    log(QCoreApplication::translate("Work", "GetZip : %1 : %2").arg(w.tag, w.zipUrl), true);

    QNetworkAccessManager *manager = idleManager();
    QNetworkReply *reply = getWatched(*manager, QUrl(w.zipUrl), limits);
    const size_t index = next->item;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, manager, index]() { downloadReplied(reply, manager, index); });
}

void SearchRun::downloadReplied(QNetworkReply *reply, QNetworkAccessManager *manager, size_t index)
{
    reply->deleteLater();
    FoundWork &w = *works.at(index);

    const ReceivedBody received = receivedBody(reply);
    // The next download of this slot goes through a fresh manager when
    // this reply went bad: its connection may be stuck.
    if (replyWentBad(received))
        retireManager(manager, received);
    else
        idleManagers.append(manager);

    ReplyContext ctx;
    ctx.downloadTag = w.tag;
    ctx.id = w.id;
    ctx.aName = w.readAt.element;
    ctx.hole = w.readAt.edge;
    ctx.rules = rules;
    ctx.workDir = diagnosticsDir;
    w.spectrum = std::make_unique<XafsSpectrum>();
    applyReadMethods(methods, *w.spectrum);
    w.outcome = readReply(received, ctx, w.members, w.flags, *w.spectrum);
    for (const LogLine &line : std::as_const(w.outcome.lines))
        log(line.text);
    w.outcome.lines.clear();
    // Only the save into --save-dir reads the members again, and only the
    // metadata and data members.
    if (o.saveDir.isEmpty()) {
        w.members.clear();
    } else {
        for (const LogLine &line : keepNeededMembers(w.members, w.outcome.resolution.metaIndex,
                                                     w.outcome.resolution.dataIndex, w.memberHold, w.tag))
            log(line.text);
    }
    if (w.outcome.resolution.dataOk) {
        w.aName = w.outcome.edge.aName;
        w.hole = w.outcome.edge.hole;
        w.edgeLabel = w.outcome.edge.label;
        w.normalised = w.spectrum->normalised;
        w.e0 = w.spectrum->e0;
    }
    if (!keepsSpectrum(w))
        w.spectrum.reset();

    queue.finished(index);
    startNextDownload();
    finishIfDone();
}

bool SearchRun::keepsSpectrum(const FoundWork &w) const
{
    if (!w.outcome.resolution.dataOk)
        return false;
    if (!o.saveDir.isEmpty())
        return true;
    // Ranked only when of the edge of interest.
    return !o.target.isEmpty() && QStringLiteral("%1 %2").arg(w.aName, w.hole) == currentEdge;
}

void SearchRun::retireManager(QNetworkAccessManager *manager, const ReceivedBody &received)
{
    const auto at =
        std::find_if(managers.begin(), managers.end(),
                     [manager](const std::unique_ptr<QNetworkAccessManager> &m) { return m.get() == manager; });
    if (at == managers.end())
        return;
    retireNetworkManager(at->release(), received);
    managers.erase(at);
}

void SearchRun::stop(int signal)
{
    if (stoppedBy != 0)
        return;
    stoppedBy = signal;
    log(QStringLiteral("Search stopped by signal %1").arg(signal));
    queue.clear();
    chainEnded = true;
    QList<QNetworkAccessManager *> all{catalogNet.get()};
    for (const auto &m : managers)
        all << m.get();
    for (QNetworkAccessManager *m : all) {
        for (QNetworkReply *reply : m->findChildren<QNetworkReply *>()) {
            if (!reply->isFinished())
                reply->abort();
        }
    }
    loop.quit();
}

void SearchRun::finishIfDone()
{
    if (chainEnded && queue.idle())
        loop.quit();
}

void SearchRun::rank()
{
    log(QStringLiteral("Target : %1 : %2 : e0 %3").arg(o.target, targetEdge.label, shortest(targetSpectrum.e0)));

    // As the viewer gathers the spectra: found works that were read, then
    // the local target, each only when it is of the edge of interest.
    QList<XafsSpectrum *> shown;
    QList<FoundWork *> shownWorks;
    for (auto &w : works) {
        if (w->spectrum && w->outcome.resolution.dataOk &&
            QStringLiteral("%1 %2").arg(w->aName, w->hole) == currentEdge) {
            shown << w->spectrum.get();
            shownWorks << w.get();
        }
    }
    const int target = int(shown.size());
    const bool targetShown = QStringLiteral("%1 %2").arg(targetEdge.aName, targetEdge.hole) == currentEdge;
    if (targetShown) {
        shown << &targetSpectrum;
        shownWorks << nullptr;
    }
    if (shown.isEmpty()) {
        log(QStringLiteral("No spectra to compare."));
        return;
    }
    if (!targetShown) {
        log(QStringLiteral("No spectrum is selected to compare."));
        return;
    }

    // The grid is centred on the edge energy as the viewer's edge field
    // holds it: written with six significant digits.
    const double edgeEv = QString::number(edgeFieldEnergy(currentEdge), 'g', 6).toDouble();
    const QList<double> grid = comparisonGrid(edgeEv, o.before, o.after);
    // Compare's methods: the configured similarity, and with --align the
    // configured alignment (first peak at the viewer's threshold, EdgeTh
    // 0.9, by default).
    CompareMethods compareMethods;
    compareMethods.align = o.align;
    compareMethods.alignMethod = methods.alignment;
    compareMethods.metric = methods.similarity;
    compareMethods.maxShiftEv = methods.alignMaxShiftEv;
    const SpectrumComparison c = alignAndCompare(shown, target, compareMethods, grid);
    if (c.status == SpectrumComparison::TargetNotNormalised) {
        log(QStringLiteral("Target : %1 : does not normalise").arg(o.target));
        return;
    }
    if (c.status == SpectrumComparison::TargetNormAbnormal) {
        log(QStringLiteral("Norm of selected spectrum is abnormal : %1").arg(c.targetNorm));
        return;
    }
    if (c.status == SpectrumComparison::TargetOutsideWindow) {
        log(QStringLiteral("Target : %1 : no data in the comparison window").arg(o.target));
        return;
    }
    for (const RankSkip &s : c.skipped) {
        if (s.reason == RankSkip::OutsideWindow) {
            const FoundWork *w = shownWorks.at(s.position);
            log(QStringLiteral("Spectrum [%1] is not ranked: %2")
                    .arg(QStringLiteral("Kestix:%1:%2").arg(w->no).arg(w->id), rankSkipText(s, c.targetPoints)));
        }
        if (s.reason != RankSkip::AbnormalNorm)
            continue;
        const FoundWork *w = shownWorks.at(s.position);
        log(QStringLiteral("Norm of a spectrum [%1] is abnormal : %2")
                .arg(QStringLiteral("Kestix:%1:%2").arg(w->no).arg(w->id))
                .arg(s.norm));
    }
    // Top ranks unless only a similarity threshold is asked for.
    const bool selTopRanks = o.hasTop || !o.hasThreshold;
    const QList<bool> selected = rankSelection(c.ranking, selTopRanks, o.top, o.hasThreshold, o.threshold);
    for (int j = 0; j < c.ranking.size(); ++j) {
        FoundWork *w = shownWorks.at(c.ranking.at(j).position);
        w->angle = formatAngle(c.ranking.at(j).angle);
        w->angleDegrees = c.ranking.at(j).angle;
        w->rank = QString::number(j + 1);
        if (selected.value(j))
            log(QStringLiteral("Selected : %1 : %2 : rank %3 : angle %4").arg(w->no).arg(w->id, w->rank, w->angle));
    }
}

bool SearchRun::save()
{
    bool all = true;
    for (auto &w : works) {
        if (!w->outcome.resolution.dataOk)
            continue;
        // One download's files as one set.
        const QList<SaveResult> results =
            saveWorkFiles(w->members, w->outcome.resolution.metaIndex, w->outcome.resolution.dataIndex, *w->spectrum,
                          w->id, o.saveDir);
        for (const SaveResult &r : results) {
            if (!r.logLine.isEmpty())
                log(r.logLine);
            else if (r.written)
                log(QStringLiteral("Saved : %1 : %2").arg(w->id, r.path), true);
            all = all && r.logLine.isEmpty();
        }
    }
    return all;
}

QString statusOf(const FoundWork &w)
{
    switch (w.outcome.state) {
    case ReadState::Read:
        return QStringLiteral("read");
    case ReadState::ReadGuessedName:
        return QStringLiteral("guessed");
    case ReadState::NotRead:
        break;
    }
    return QStringLiteral("not-read");
}

void SearchRun::printRows()
{
    TableWriter table(searchSyntax().columns, o.table);
    for (const auto &w : works) {
        const bool normalised = w->outcome.resolution.dataOk && w->normalised;
        table.row({Cell::integer(w->no), Cell::text(w->id), Cell::text(statusOf(*w)),
                   Cell::text(w->outcome.resolution.metaTypeLabel), Cell::text(w->outcome.dataFileLabel),
                   Cell::numberIf(normalised, w->e0), Cell::text(w->edgeLabel.trimmed()),
                   Cell::numberIf(!w->angle.isEmpty(), w->angleDegrees),
                   w->rank.isEmpty() ? Cell() : Cell::integer(w->rank.toInt())});
    }
    table.finish();
}

} // namespace

CommandSyntax searchSyntax()
{
    CommandSyntax syntax;
    syntax.name = kCommand;
    syntax.summary = QStringLiteral("search the repository; download, read and rank the works found");
    syntax.synopsis = {QStringLiteral("search [--repository URL] [-c CONFIG] [--element SYM] [--edge K|L1|L2|L3|L]"),
                       QStringLiteral("[--words TEXT] [--or] [--max-downloads N] [--save-dir DIR] [--verbose]"),
                       QStringLiteral("[--columns first-two|labels] [--stall-timeout S] [--diagnostics DIR]"),
                       QStringLiteral("[--target FILE [--align] [--before 50] [--after 150] [--top N]"),
                       QStringLiteral("[--threshold DEG]]")};
    syntax.description = QStringLiteral("Searches the repository's catalog as the main window does\n"
                                        "(key word XAFS, ELEMENT EDGE-Edge, the --words phrase; all\n"
                                        "required unless --or), downloads every work found, at most\n"
                                        "N at a time (default MAG_GET_WORK_AT_A_TIME, else 3), and\n"
                                        "reads and normalises each at the searched edge. CONFIG\n"
                                        "(default config.cfg when present) gives REPOSITORY_URL,\n"
                                        "ELEMENT_NAME and the META_ rules. One row per work. With\n"
                                        "--or a work is read at the edge its own key words name\n"
                                        "(\"Fe K-Edge\"), or at none.\n"
                                        "Data files (and FILE) are read as the window reads them: by\n"
                                        "their column labels and normalised with the short-scan\n"
                                        "fallback, unless READ_COLUMNS first-two or NORMALISATION\n"
                                        "strict; --columns first-two|labels wins over READ_COLUMNS.\n"
                                        "--save-dir DIR saves ID.json, ID.dat and ID-muE.dat of\n"
                                        "every work read into DIR, as the Save buttons name them.\n"
                                        "--target FILE ranks the works of the target's edge as\n"
                                        "Compare does (FILE read as a dropped file, - standard input,\n"
                                        "FILE.prj:NAME a group of an Athena project;\n"
                                        "grid edge-before .. edge+after eV; --align first aligns\n"
                                        "peaks); --top N (default 5) and --threshold DEG choose the\n"
                                        "works selected, named in the log. --stall-timeout S abandons\n"
                                        "a reply that delivers less than 1 KiB in any S seconds\n"
                                        "(default STALL_TIMEOUT, else 60). Interrupted (SIGINT,\n"
                                        "SIGTERM), it prints the rows of what it read and exits 128 +\n"
                                        "the signal. Log lines go to stderr (--verbose: also the\n"
                                        "detailed ones); each work not read is named there. Diagnostic\n"
                                        "files of works that fail to read go to --diagnostics DIR\n"
                                        "(default: diagnostics in DATA_DIR, else in the user's data\n"
                                        "folder $XDG_DATA_HOME/kestixXAFS), named in the log. Exit 1\n"
                                        "when the repository could not be reached or no work found\n"
                                        "could be read.\n");
    const QString none;
    syntax.options = {{QStringLiteral("--repository"), QStringLiteral("URL")},
                      {QStringLiteral("-c"), QStringLiteral("CONFIG")},
                      {QStringLiteral("--element"), QStringLiteral("SYM")},
                      {QStringLiteral("--edge"), QStringLiteral("EDGE"), kEdges},
                      {QStringLiteral("--words"), QStringLiteral("TEXT")},
                      {QStringLiteral("--or"), none},
                      {QStringLiteral("--max-downloads"), QStringLiteral("N")},
                      {QStringLiteral("--save-dir"), QStringLiteral("DIR")},
                      {QStringLiteral("--verbose"), none},
                      {QStringLiteral("--columns"), QStringLiteral("RULE"), columnRules()},
                      {QStringLiteral("--target"), QStringLiteral("FILE")},
                      {QStringLiteral("--align"), none},
                      {QStringLiteral("--before"), QStringLiteral("EV")},
                      {QStringLiteral("--after"), QStringLiteral("EV")},
                      {QStringLiteral("--top"), QStringLiteral("N")},
                      {QStringLiteral("--threshold"), QStringLiteral("DEG")},
                      {QStringLiteral("--stall-timeout"), QStringLiteral("S")},
                      {QStringLiteral("--diagnostics"), QStringLiteral("DIR")}};
    syntax.columns = {
        {QStringLiteral("no"), QStringLiteral("the work's number in the list")},
        {QStringLiteral("id"), QStringLiteral("its catalog identifier")},
        {QStringLiteral("status"), QStringLiteral("read, guessed (data name guessed) or not-read")},
        {QStringLiteral("meta_type"), QStringLiteral("the layout of its metadata")},
        {QStringLiteral("data_name"), QStringLiteral("its data file, or the problems when not read")},
        {QStringLiteral("e0_eV"), QStringLiteral("edge found, eV; empty when not normalised")},
        {QStringLiteral("edge"), QStringLiteral("element and edge it is read at (Cu K)")},
        {QStringLiteral("angle_deg"), QStringLiteral("angle to --target, degrees; empty when not ranked")},
        {QStringLiteral("rank"), QStringLiteral("its rank by the angle; empty when not ranked")}};
    syntax.operands = OperandKind::None;
    return syntax;
}

int runSearch(const QStringList &args)
{
    ParsedArgs parsed;
    if (const int rc = startCommand(searchSyntax(), args, parsed); rc >= 0)
        return rc;
    Options o;
    if (!parseOptions(parsed, o))
        return 2;
    o.table = parsed.table;
    o.verbose = o.verbose || parsed.verbose;

    // The configuration as the application reads it: -c FILE, else
    // config.cfg in the current directory when there is one.
    const QString configFile = o.hasConfigFile ? o.configFile : QStringLiteral("config.cfg");
    if (o.hasConfigFile && !QFileInfo(configFile).isFile()) {
        usageError(QStringLiteral("-c %1: no such configuration file").arg(configFile));
        return 2;
    }
    if (QFileInfo(configFile).isFile())
        config.loadFile(configFile);
    // Each problem of the configuration, naming its file, line and key.
    for (const ConfigProblem &p : configProblems(config))
        diagnose(kCommand, p.text());
    // The metadata rules alone, without a data directory: the command saves
    // only into --save-dir.
    deriveMetaSettings(config);
    const ResolveRules rules = ResolveRules::configured();
    // Reading, normalisation, alignment and similarity as the window takes
    // them from the configuration; --columns wins over READ_COLUMNS.
    Methods methods = configuredMethods();
    if (o.hasColumns)
        methods.columns = o.columns;

    QString baseUrl = o.repository.isEmpty() ? repositoryUrl(config) : o.repository;
    if (!checkRepository(baseUrl))
        return 2;
    int maxDownloads = o.maxDownloads;
    if (maxDownloads == 0) {
        // As the spin box takes the configured value: not a number counts as 0.
        const int configured = config.value(QStringLiteral("MAG_GET_WORK_AT_A_TIME"), QStringLiteral("3")).toInt();
        maxDownloads = qBound(kMinDownloads, configured, kMaxDownloads);
    }
    if (!o.saveDir.isEmpty() && !QDir().mkpath(o.saveDir)) {
        usageError(QStringLiteral("--save-dir %1: cannot create the directory").arg(o.saveDir));
        return 2;
    }

    loadBuiltInXrayData();
    SearchRun run(o, rules, methods, baseUrl, maxDownloads);
    if (!o.target.isEmpty() && !run.readTarget())
        return 2;
    return run.run();
}
