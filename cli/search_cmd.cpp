// search: the whole pipeline of the main window without a display, on the
// same search service (search/searchservice.h): the same catalog query and
// page chain, the same download queue and limit, the same reading of every
// download into a work (unpacking, metadata, data file, spectrum, edge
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
#include "search/searchservice.h"
#include "spectrum/compare.h"
#include "spectrum/ranking.h"
#include "spectrum/spectrum.h"
#include "work/methods.h"
#include "work/saving.h"
#include "work/work.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <csignal>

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

// What a row prints of a work besides its state: kept when its download
// is handled, so that the spectrum can go unless the ranking or a save needs it.
struct RowFacts
{
    double e0 = 0.0;
    bool normalised = false;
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
              int maxDownloads);

    // Reads the target as a dropped file; false (after a message) when it
    // cannot be read or does not normalise.
    bool readTarget();
    // Runs the search to its end; returns the exit code.
    int run();

private:
    void log(const QString &line, bool verbose = false);
    void catalogReplied(const ReceivedBody &received, bool isJson);
    void downloadHandled(Work *w);
    // A signal asked to stop: no further request, the running ones aborted.
    void stop(int signal);
    void rank();
    // Saves every work read; false when a save was refused or failed.
    bool save();
    void printRows();
    // Whether the spectrum of a work read is kept after its row is known.
    bool keepsSpectrum(const Work &w) const;
    QString edgeOf(const Work &w) const { return QStringLiteral("%1 %2").arg(w.aName(), w.hole()); }

    const Options o;
    const QString baseUrl;
    QString currentEdge; // what the viewer's edge list shows

    Works found;
    SearchService service;
    QHash<const Work *, RowFacts> facts;
    QEventLoop loop;
    bool firstReply = true;
    bool unreachable = false;
    int stoppedBy = 0; // the signal that stopped the run, 0: none
    QTimer signalPoll;
    QString unreachableReason;

    XafsSpectrum targetSpectrum;
    EdgeSetup targetEdge;
};

SearchRun::SearchRun(const Options &o, const ResolveRules &rules, const Methods &methods, const QString &baseUrl,
                     int maxDownloads)
    : o(o), baseUrl(baseUrl), service(found)
{
    service.instanceName = QStringLiteral("kestix-xafs-%1").arg(QCoreApplication::applicationPid());
    service.baseUrl = baseUrl;
    service.maxDownloads = maxDownloads;
    service.rules = rules;
    service.methods = methods;
    // Only the save into --save-dir reads the members again, and only the
    // metadata and data members.
    service.keep = MemberKeep{!o.saveDir.isEmpty(), !o.saveDir.isEmpty()};
    if (o.stallMs > 0) {
        service.downloadLimits.stallMs = o.stallMs;
        service.catalogLimits.stallMs = o.stallMs;
    }
    connect(&service, &SearchService::log, this, [this](const QString &line) { log(line); });
    connect(&found, &Works::log, this, [this](const QString &line) { log(line); });
    connect(&found, &Works::vlog, this, [this](const QString &line) { log(line, true); });
    connect(&service, &SearchService::catalogReplied, this, &SearchRun::catalogReplied);
    connect(&service, &SearchService::downloadHandled, this, &SearchRun::downloadHandled);
    connect(&service, &SearchService::finished, &loop, &QEventLoop::quit);
}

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
    QString why;
    if (!readSampleSpectrum(kCommand, o.target, service.methods, targetSpectrum, why)) {
        usageError(QStringLiteral("--target %1: %2").arg(o.target, why));
        return false;
    }
    // As a dropped file: element and edge from its steepest rise.
    targetEdge = setUpEdge(targetSpectrum, QString(), QString(), false, QStringLiteral("K"), service.methods.naming);
    if (!targetSpectrum.normalised) {
        usageError(QStringLiteral("--target %1: the spectrum does not normalise").arg(o.target));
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
    if (!r.name.isEmpty())
        currentEdge = QStringLiteral("%1 %2").arg(r.name, form.edge);

    // The edge the ranking compares at is known before the search: the
    // target's when it names one.
    if (!o.target.isEmpty() && !targetEdge.aName.isEmpty() && !targetEdge.hole.isEmpty())
        currentEdge = QStringLiteral("%1 %2").arg(targetEdge.aName, targetEdge.hole);

    const QString diagnosticsDir = o.diagnostics.isEmpty()
        ? diagnosticsFolder(config.value(QStringLiteral("DATA_DIR"), userDataFolder()))
        : o.diagnostics;
    if (const WriteResult folder = makeOwnFolder(diagnosticsDir); !folder.ok)
        diagnose(kCommand, folder.path, QStringLiteral("no diagnostic files: %1").arg(folder.error));
    service.workDir = diagnosticsDir;
    log(QCoreApplication::translate("Searcher", "Diagnostic files of works that fail to read go to %1")
            .arg(diagnosticsDir));
    service.search(form, r.name, form.edge);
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
    if (!service.idle())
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
    // Out of reach, the works the cache holds for the query were listed.
    if (service.offline())
        diagnose(kCommand, service.offlineStatusText());
    if (!o.target.isEmpty())
        rank();
    const bool saved = o.saveDir.isEmpty() || save();
    printRows();
    // Works that were found and not read are named; when none was read,
    // the search failed.
    int read = 0;
    for (const Work *w : found.works()) {
        if (w->readState() == Work::ReadState::NotRead)
            diagnose(kCommand, w->id(),
                     QStringLiteral("not read: %1").arg(!w->failure().isEmpty() ? w->failure() : w->dataFileText()));
        else
            ++read;
    }
    // A save that was refused or failed fails the run too (each is named in
    // the log).
    return (found.size() == 0 || read > 0) && saved ? kExitDone : kExitFailed;
}

void SearchRun::catalogReplied(const ReceivedBody &received, bool isJson)
{
    const int error = received.networkError;
    if (firstReply && (error != 0 || !isJson)) {
        unreachable = true;
        unreachableReason = !received.endReason.isEmpty() ? received.endReason
            : error != 0                                  ? received.errorString
                                                          : QStringLiteral("the reply is no JSON catalog");
    }
    firstReply = false;
}

void SearchRun::downloadHandled(Work *w)
{
    if (!w)
        return;
    RowFacts &f = facts[w];
    f.normalised = w->dataOk() && w->spectrum().normalised;
    f.e0 = w->spectrum().e0;
    if (!keepsSpectrum(*w))
        w->releaseSpectrum();
}

bool SearchRun::keepsSpectrum(const Work &w) const
{
    if (!w.dataOk())
        return false;
    if (!o.saveDir.isEmpty())
        return true;
    // Ranked only when of the edge of interest.
    return !o.target.isEmpty() && edgeOf(w) == currentEdge;
}

void SearchRun::stop(int signal)
{
    if (stoppedBy != 0)
        return;
    stoppedBy = signal;
    log(QStringLiteral("Search stopped by signal %1").arg(signal));
    service.stop();
    loop.quit();
}

void SearchRun::rank()
{
    log(QStringLiteral("Target : %1 : %2 : e0 %3").arg(o.target, targetEdge.label, shortest(targetSpectrum.e0)));

    // As the viewer gathers the spectra: found works that were read, then
    // the local target, each only when it is of the edge of interest.
    QList<XafsSpectrum *> shown;
    QList<Work *> shownWorks;
    for (Work *w : found.works()) {
        if (w->dataOk() && edgeOf(*w) == currentEdge) {
            shown << &w->spectrum();
            shownWorks << w;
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
    compareMethods.alignMethod = service.methods.alignment;
    compareMethods.metric = service.methods.similarity;
    compareMethods.maxShiftEv = service.methods.alignMaxShiftEv;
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
    const auto labelOf = [](const Work *w) { return QStringLiteral("Kestix:%1:%2").arg(w->number()).arg(w->id()); };
    for (const RankSkip &s : c.skipped) {
        if (s.reason == RankSkip::OutsideWindow)
            log(QStringLiteral("Spectrum [%1] is not ranked: %2")
                    .arg(labelOf(shownWorks.at(s.position)), rankSkipText(s, c.targetPoints)));
        if (s.reason == RankSkip::AbnormalNorm)
            log(QStringLiteral("Norm of a spectrum [%1] is abnormal : %2")
                    .arg(labelOf(shownWorks.at(s.position)))
                    .arg(s.norm));
    }
    // Top ranks unless only a similarity threshold is asked for.
    const bool selTopRanks = o.hasTop || !o.hasThreshold;
    const QList<bool> selected = rankSelection(c.ranking, selTopRanks, o.top, o.hasThreshold, o.threshold);
    for (int j = 0; j < c.ranking.size(); ++j) {
        const Work *w = shownWorks.at(c.ranking.at(j).position);
        RowFacts &f = facts[w];
        f.angle = formatAngle(c.ranking.at(j).angle);
        f.angleDegrees = c.ranking.at(j).angle;
        f.rank = QString::number(j + 1);
        if (selected.value(j))
            log(QStringLiteral("Selected : %1 : %2 : rank %3 : angle %4")
                    .arg(w->number())
                    .arg(w->id(), f.rank, f.angle));
    }
}

bool SearchRun::save()
{
    bool all = true;
    for (const Work *w : found.works()) {
        if (!w->dataOk())
            continue;
        // One download's files as one set.
        const QList<SaveResult> results =
            saveWorkFiles(w->members(), w->metaIndex(), w->dataIndex(), w->spectrum(), w->id(), o.saveDir);
        for (const SaveResult &r : results) {
            if (!r.logLine.isEmpty())
                log(r.logLine);
            else if (r.written)
                log(QStringLiteral("Saved : %1 : %2").arg(w->id(), r.path), true);
            all = all && r.logLine.isEmpty();
        }
    }
    return all;
}

QString statusOf(const Work &w)
{
    switch (w.readState()) {
    case Work::ReadState::Read:
        return QStringLiteral("read");
    case Work::ReadState::ReadGuessedName:
        return QStringLiteral("guessed");
    default:
        break;
    }
    return QStringLiteral("not-read");
}

void SearchRun::printRows()
{
    TableWriter table(searchSyntax().columns, o.table);
    for (const Work *w : found.works()) {
        const RowFacts f = facts.value(w);
        const QString edge = w->edgeLabel().isNull() ? QStringLiteral("--") : w->edgeLabel().trimmed();
        table.row({Cell::integer(w->number()), Cell::text(w->id()), Cell::text(statusOf(*w)),
                   Cell::text(w->metaTypeLabel()), Cell::text(w->dataFileText()), Cell::numberIf(f.normalised, f.e0),
                   Cell::text(edge), Cell::numberIf(!f.angle.isEmpty(), f.angleDegrees),
                   f.rank.isEmpty() ? Cell() : Cell::integer(f.rank.toInt()), Cell::boolean(w->cachedOn().isValid())});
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
                                        "folder $XDG_DATA_HOME/kestixXAFS), named in the log.\n"
                                        "Catalog pages and archives go through the download cache\n"
                                        "the window shares (CACHE_DIR, default ~/.cache/kestixXAFS;\n"
                                        "CACHE_MAX_MB; CACHE 0 turns it off): what it holds is asked\n"
                                        "for with its validators and a 304 is read from it. With the\n"
                                        "repository out of reach the works the cache holds for the\n"
                                        "query are listed (column cached), and stderr says \"offline:\n"
                                        "N works from the cache of DATE\". Exit 1 when the repository\n"
                                        "could not be reached (and the cache holds nothing of the\n"
                                        "query) or no work found could be read.\n");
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
        {QStringLiteral("rank"), QStringLiteral("its rank by the angle; empty when not ranked")},
        {QStringLiteral("cached"),
         QStringLiteral("true when it was read from the cache, the repository out of reach")}};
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
