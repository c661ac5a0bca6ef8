// identify: what a sample is, in one step. Its spectrum is read as the
// window reads a dropped file and its element and edge named from its
// steepest rise; the repository is searched at that edge (through the
// download cache, as search does); every work read at the edge is ranked
// against the sample and, with --fit, the best are fitted as a linear
// combination (identify/identify.h, the window's Identify).
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "comLib/plaintext.h"
#include "config/config.h"
#include "config/configcheck.h"
#include "config/startup.h"
#include "elements/xraydata.h"
#include "identify/identify.h"
#include "search/searchservice.h"
#include "spectrum/fitsettings.h"
#include "work/methods.h"
#include "work/reading.h"
#include "work/work.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

#include <cmath>

namespace {

// Built during static initialisation. identifySyntax() copies it, so it must not be called from a
// static initialiser in another source file, where this string might not exist yet.
const QString kCommand = QStringLiteral("identify");

// What the command line asked for, with the defaults for what it left out. IdentifyRun keeps its
// own copy.
struct IdentifyOptions
{
    QString sample;
    QString repository; // empty: the configured one
    QString configFile;
    // Tells a file named with -c, which has to exist, from the default config.cfg, which may be
    // absent.
    bool hasConfigFile = false;
    int top = kIdentifyDefaultTop;
    bool fit = false;
    bool verbose = false;
    TableOptions table;
};

// On false the usage error has already been reported here, so the caller only returns kExitUsage
// and must not report it again.
bool parseIdentifyOptions(const ParsedArgs &parsed, IdentifyOptions &o)
{
    if (parsed.operands.size() != 1) {
        usageError(identifySyntax(),
                   parsed.operands.isEmpty() ? QStringLiteral("no SAMPLE given")
                                             : QStringLiteral("one SAMPLE only, not %1").arg(parsed.operands.size()));
        return false;
    }
    o.sample = parsed.operands.first();
    for (const auto &[name, value] : parsed.given) {
        if (name == QLatin1String("--fit")) {
            o.fit = true;
        } else if (name == QLatin1String("--repository")) {
            o.repository = value;
        } else if (name == QLatin1String("-c")) {
            o.configFile = value;
            o.hasConfigFile = true;
        } else if (name == QLatin1String("--top")) {
            bool ok = false;
            const int n = value.toInt(&ok, 10);
            // Both ends are allowed: 1 and 1000 pass, while 0, 1001 and "5x" are usage errors.
            // `ok` covers text that is no whole number, for which toInt gives 0.
            if (!ok || n < 1 || n > 1000) {
                usageError(identifySyntax(),
                           QStringLiteral("--top needs a whole number from 1 to 1000, not '%1'").arg(value));
                return false;
            }
            o.top = n;
        }
    }
    // The table format and --verbose arrive already parsed, which is why the loop above has no
    // branch for them.
    o.table = parsed.table;
    o.verbose = parsed.verbose;
    return true;
}

// The search at the sample's edge, run to its end.
class IdentifyRun : public QObject
{
public:
    // Prepares the search without starting it. The connections use function pointers and lambdas,
    // so the class works without Q_OBJECT. They are made before run() calls search(), so signals
    // sent during that call are not lost.
    IdentifyRun(const IdentifyOptions &o, const QString &baseUrl) : o(o), baseUrl(baseUrl), service(found)
    {
        // The process id gives two runs at the same time different names.
        service.instanceName = QStringLiteral("kestix-xafs-%1").arg(QCoreApplication::applicationPid());
        service.baseUrl = baseUrl;
        service.methods = configuredMethods();
        // Text that is no number reads as 0 and is raised to 1 by the bound below; 50 is cut to
        // 10. Without the key it is 3.
        const int configured = config.value(QStringLiteral("MAG_GET_WORK_AT_A_TIME"), QStringLiteral("3")).toInt();
        service.maxDownloads = qBound(1, configured, 10);
        service.keep = MemberKeep{false, false};
        connect(&service, &SearchService::log, this, &IdentifyRun::log);
        connect(&found, &Works::log, this, &IdentifyRun::log);
        // Judges whether the repository was reached by the first catalog reply alone; later ones
        // leave the verdict as it is. The reason is the first that applies of endReason, the
        // network error's text and a reply that is not JSON. run() reads it once the search has
        // ended.
        connect(&service, &SearchService::catalogReplied, this, [this](const ReceivedBody &received, bool isJson) {
            if (!firstReply)
                return;
            firstReply = false;
            if (received.networkError != 0 || !isJson)
                unreachable = !received.endReason.isEmpty() ? received.endReason
                    : received.networkError != 0            ? received.errorString
                                                            : QStringLiteral("the reply is no JSON catalog");
        });
        // Ends the wait in run(). Quitting has an effect only while the loop is running, which is
        // why run() checks idle() first.
        connect(&service, &SearchService::finished, &loop, &QEventLoop::quit);
    }

    int run();

private:
    // Without --verbose the lines are dropped. They go to the error stream, so the tables on
    // standard output stay free of them.
    void log(const QString &line)
    {
        if (o.verbose)
            err() << escapeControls(line) << '\n';
    }
    bool readSample();
    void printRanking(const IdentifyResult &r, const QList<Work *> &refs);
    void printFit(const IdentifyResult &r, const QList<Work *> &refs);

    const IdentifyOptions o;
    const QString baseUrl;
    // Has to stay declared before `service`, which is constructed from it: members are built in
    // the order of declaration and destroyed in reverse. The Work pointers used in run() come from
    // here as well.
    Works found;
    SearchService service;
    QEventLoop loop;
    bool firstReply = true;
    // Empty as long as the first catalog reply was usable; otherwise the reason that run()
    // reports.
    QString unreachable;
    // This and `edge` are filled by readSample(), which must succeed before anything else in run()
    // uses them.
    XafsSpectrum sample;
    EdgeSetup edge;
};

// Reads the sample and names its edge before any search is started, so a sample that cannot be
// used costs no download. Each failure is reported here, and run() only turns false into the exit
// status.
bool IdentifyRun::readSample()
{
    QString why;
    if (!readSampleSpectrum(kCommand, o.sample, service.methods, sample, why)) {
        diagnose(kCommand, o.sample, why);
        return false;
    }
    // As a dropped file: element and edge from its steepest rise.
    edge = setUpEdge(sample, QString(), QString(), false, QStringLiteral("K"), service.methods.naming);
    // Looked at only after setUpEdge has worked with the sample; keep the two in this order.
    if (!sample.normalised) {
        diagnose(kCommand, o.sample, QStringLiteral("the spectrum does not normalise"));
        return false;
    }
    // Both halves are needed: run() joins them to the name it compares works with, and passes them
    // separately to the search.
    if (edge.aName.isEmpty() || edge.hole.isEmpty()) {
        diagnose(
            kCommand, o.sample,
            QStringLiteral("no tabulated edge near its e0 of %1 eV: no edge to search at").arg(shortest(sample.e0)));
        return false;
    }
    return true;
}

// Goes from the sample to its edge, the search, the ranking and, if asked for, the fit. Each stage
// needs the one before, and the first that fails ends the command with kExitFailed.
int IdentifyRun::run()
{
    if (!readSample())
        return kExitFailed;
    // For example "Fe K". This exact text, with one space, is what the works are compared with
    // below and what the edge energy is looked up by.
    const QString edgeName = QStringLiteral("%1 %2").arg(edge.aName, edge.hole);
    log(QStringLiteral("Sample : %1 : %2 : e0 %3").arg(o.sample, edgeName, shortest(sample.e0)));
    SearchForm form;
    form.element = edge.aName;
    form.edge = edge.hole;
    // Set before search(), which starts the work.
    service.workDir = diagnosticsFolder(config.value(QStringLiteral("DATA_DIR"), userDataFolder()));
    service.search(form, edge.aName, edge.hole);
    // The search can be over by the time search() returns. Its finished signal has then already
    // gone by, and entering the loop would wait for one that does not come.
    if (!service.idle())
        loop.exec();
    // Tested before the works are counted, so that an unreachable repository is reported as such
    // and not as one without works of this edge.
    if (!unreachable.isEmpty()) {
        diagnose(kCommand, QStringLiteral("the repository at %1 could not be reached: %2").arg(baseUrl, unreachable));
        return kExitFailed;
    }
    // Being offline is only reported; the run goes on with the works it has.
    if (service.offline())
        diagnose(kCommand, service.offlineStatusText());

    // The references: every work read at the sample's edge.
    QList<Work *> refs;
    // Grows in step with `refs`: the same index means the same work in both. identifySample
    // answers with positions in this list, and the print methods use them on `refs`, so neither
    // list may be sorted or filtered alone.
    QList<XafsSpectrum *> spectra;
    for (Work *w : found.works()) {
        // Element and edge must both match. For a sample at "Fe K" a work read as "Fe L3" is left
        // out, as is one whose data could not be used.
        if (w->dataOk() && QStringLiteral("%1 %2").arg(w->aName(), w->hole()) == edgeName) {
            refs << w;
            spectra << &w->spectrum();
        }
    }
    if (refs.isEmpty()) {
        diagnose(kCommand, o.sample, QStringLiteral("no work of %1 was read from the repository").arg(edgeName));
        return kExitFailed;
    }

    IdentifySettings settings;
    // Also decides how many rows the ranking marks as fitted, so --top matters without --fit too.
    settings.top = o.top;
    settings.fit = o.fit;
    settings.fitSettings = configuredFitSettings();
    settings.ranking.maxShiftEv = service.methods.alignMaxShiftEv;
    // The window and fit range are centred on the edge as the viewer's edge
    // field holds it (six significant digits).
    const double edgeEv = QString::number(edgeFieldEnergy(edgeName), 'g', 6).toDouble();
    const IdentifyResult r = identifySample(sample, spectra, edgeEv, settings);
    // Only Identified goes on to the tables; the other three cases report their reason and return.
    switch (r.status) {
    case IdentifyResult::Status::Identified:
        break;
    case IdentifyResult::Status::SampleNotNormalised:
        diagnose(kCommand, o.sample, QStringLiteral("the spectrum does not normalise"));
        return kExitFailed;
    case IdentifyResult::Status::SampleOutsideWindow:
        diagnose(kCommand, o.sample,
                 QStringLiteral("too little data in the comparison window %1 to %2 eV")
                     .arg(shortest(edgeEv - settings.beforeEv), shortest(edgeEv + settings.afterEv)));
        return kExitFailed;
    case IdentifyResult::Status::NoReferences:
        diagnose(kCommand, o.sample, QStringLiteral("no work of %1 could be ranked against it").arg(edgeName));
        return kExitFailed;
    }
    // Printed before the fit is looked at, so a failed fit still leaves the complete ranking on
    // standard output, with exit status 1.
    printRanking(r, refs);
    if (!o.fit)
        return kExitDone;
    // The empty test also guards printFit, which takes the first fit without checking that there
    // is one.
    if (r.fit.status != LcfResult::Fitted || r.fit.fits.isEmpty()) {
        diagnose(
            kCommand, o.sample,
            QStringLiteral("the best %1 works could not be fitted in %2 to %3 eV")
                .arg(r.fitted.size())
                .arg(shortest(edgeEv + settings.fitSettings.fitFrom), shortest(edgeEv + settings.fitSettings.fitTo)));
        return kExitFailed;
    }
    printFit(r, refs);
    return kExitDone;
}

// Writes one row per ranked work, in the order of the ranking. The cells follow the columns of
// identifySyntax() by position, so the two have to be changed together.
void IdentifyRun::printRanking(const IdentifyResult &r, const QList<Work *> &refs)
{
    TableWriter table(identifySyntax().columns, o.table);
    for (int i = 0; i < r.comparison.ranking.size(); ++i) {
        // `i` is the place in the ranking, from 0, while rank.position is the work's index in
        // `refs`. If the first entry has position 4, the row reads rank 1 and describes
        // refs.at(4).
        const SpectrumRank &rank = r.comparison.ranking.at(i);
        const Work *w = refs.at(rank.position);
        // The shift is taken from the work's own spectrum, not from the ranking entry, so this
        // must run after identifySample. r.fitted holds positions of the same kind as
        // rank.position, which lets contains() compare them directly.
        table.row({Cell::integer(i + 1), Cell::integer(w->number()), Cell::text(w->id()), Cell::number(rank.angle),
                   Cell::number(w->spectrum().dx), Cell::boolean(r.fitted.contains(rank.position)),
                   Cell::text(w->specimen()), Cell::text(w->dataName())});
    }
    // Ends this table before printFit writes its separating line straight to the same stream.
    table.finish();
}

// The columns of the best mixture.
const QList<ColumnSyntax> &fitColumns()
{
    // In the order in which printFit fills its cells; the two must be changed together.
    static const QList<ColumnSyntax> columns = {
        {QStringLiteral("component"), QStringLiteral("the reference's place in the mixture")},
        {QStringLiteral("id"), QStringLiteral("the work's catalog identifier")},
        {QStringLiteral("weight"), QStringLiteral("its fraction")},
        {QStringLiteral("weight_error"), QStringLiteral("the fraction's error")},
        {QStringLiteral("shift_eV"), QStringLiteral("the fit's energy shift, eV")},
        {QStringLiteral("r_factor"), QStringLiteral("sum (sample - fit)^2 / sum sample^2")},
        {QStringLiteral("reduced_chi_square"), QStringLiteral("of the fit")},
        {QStringLiteral("group"),
         QStringLiteral("the works the sample cannot tell it from (library report), joined by ' | '")}};
    return columns;
}

// Writes the first fit of the list, one row per component, then the notes on mixtures. run() has
// made sure that there is a fit.
void IdentifyRun::printFit(const IdentifyResult &r, const QList<Work *> &refs)
{
    // A second table, after an empty line in TSV and CSV.
    if (o.table.format != TableFormat::Json)
        out() << '\n';
    TableWriter table(fitColumns(), o.table);
    const LcfFit &fit = r.fit.fits.first();
    // The fit counts the references it was given, not the works in `refs`, so two steps are
    // needed. With r.fitted holding 7, 2, 9, library index 1 leads to position 2 and so to
    // refs.at(2). Using a library index on `refs` directly would name the wrong work.
    const auto workOf = [&](int libraryIndex) { return refs.at(r.fitted.at(libraryIndex)); };
    for (int i = 0; i < fit.components(); ++i) {
        const int reference = fit.references.at(i);
        QStringList group;
        // A reference that the report puts in no group gives -1 and is then listed alone, so the
        // group cell always names at least the component itself.
        const int g = r.fit.report.groupIndex.value(reference, -1);
        for (int member : g < 0 ? QList<int>{reference} : r.fit.report.groups.at(g).members)
            group << workOf(member)->id();
        // The R factor and reduced chi square belong to the whole fit and are repeated in each
        // row. The shift is the component's own when the fit has one per reference, otherwise the
        // common one.
        table.row({Cell::integer(i + 1), Cell::text(workOf(reference)->id()), Cell::number(fit.weights.at(i)),
                   Cell::number(fit.weightErrors.at(i)),
                   Cell::number(fit.shiftPerReference ? fit.shifts.at(i) : fit.shift()), Cell::number(fit.rFactor),
                   Cell::number(fit.reducedChiSquare), Cell::text(group.join(QStringLiteral(" | ")))});
    }
    table.finish();
    // These notes go out as diagnostics, not as table rows, and leave the exit status alone. The
    // second share is what the first leaves of 1: a weight of 0.25 is printed with 0.75.
    for (const LcfMixtureNote &m : r.fit.report.mixtures)
        diagnose(kCommand,
                 QStringLiteral("%1 matches %2 %3 + %4 %5 within the sample's noise")
                     .arg(workOf(m.reference)->id(), shortest(m.weight), workOf(m.first)->id(),
                          shortest(1.0 - m.weight), workOf(m.second)->id()));
}

// "http" or "https" with a host; the address without trailing slashes.
bool checkedRepository(QString &url)
{
    // Changes the caller's string, so the service later gets the shortened address. Two slashes at
    // the end are both removed, and an empty text ends the loop.
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    if (!isRepositoryUrl(url)) {
        usageError(identifySyntax(),
                   QStringLiteral("--repository needs an http:// or https:// address with a host, not '%1'").arg(url));
        return false;
    }
    return true;
}

} // namespace

// Called for the usage errors and for the ranking's column headings as well as for help, so it
// stays free of side effects.
CommandSyntax identifySyntax()
{
    CommandSyntax syntax;
    syntax.name = kCommand;
    syntax.summary = QStringLiteral("what a sample is: search at its edge, rank every work, fit the best");
    syntax.synopsis = {QStringLiteral("identify [-c CONFIG] [--repository URL] [--top N] [--fit] SAMPLE")};
    syntax.description = QStringLiteral("Reads SAMPLE as the window reads a dropped file (- standard input,\n"
                                        "FILE.prj:NAME a group of an Athena project) and names its element\n"
                                        "and edge from its steepest rise (EDGE_NAMING). Searches the\n"
                                        "repository (--repository, else REPOSITORY_URL of CONFIG, default\n"
                                        "config.cfg when present) at that edge as search does, through the\n"
                                        "download cache, and reads every work found. Every work read at the\n"
                                        "edge is aligned onto the sample by its derivative (at most\n"
                                        "ALIGN_MAX_SHIFT eV) and ranked by the angle between the centred\n"
                                        "curves over edge-50 .. edge+150 eV: one row per work ranked, best\n"
                                        "first. With --fit the best N (--top, default 5) are fitted as a\n"
                                        "linear combination (the FIT_ keys: range, components, shift bound,\n"
                                        "sum) and the chosen mixture follows as a second table, after an\n"
                                        "empty line in TSV and CSV (JSON: its rows follow); works the sample\n"
                                        "cannot tell apart share a group. Log lines only with --verbose.\n"
                                        "Exit 1 when the sample cannot be read, does not normalise or names\n"
                                        "no edge, when the repository cannot be reached (and the cache holds\n"
                                        "nothing of the search), or when no work of the edge could be ranked.\n");
    // parseIdentifyOptions compares with these same spellings. An option added here needs a branch
    // there, or it is accepted and has no effect.
    syntax.options = {{QStringLiteral("-c"), QStringLiteral("CONFIG")},
                      {QStringLiteral("--repository"), QStringLiteral("URL")},
                      {QStringLiteral("--top"), QStringLiteral("N")},
                      {QStringLiteral("--fit"), QString()}};
    syntax.columns = {
        {QStringLiteral("rank"), QStringLiteral("1 for the work most like the sample")},
        {QStringLiteral("no"), QStringLiteral("the work's number in the search")},
        {QStringLiteral("id"), QStringLiteral("its catalog identifier")},
        {QStringLiteral("angle_deg"), QStringLiteral("angle between its centred curve and the sample's, degrees")},
        {QStringLiteral("shift_eV"), QStringLiteral("the shift that aligned it onto the sample, eV")},
        {QStringLiteral("fitted"), QStringLiteral("true for the best N, which --fit fits")},
        {QStringLiteral("specimen"), QStringLiteral("its specimen as the catalog names it")},
        {QStringLiteral("data_name"), QStringLiteral("its data file")}};
    syntax.operands = OperandKind::Files;
    return syntax;
}

// Settles the options, then the configuration, then the address, and only then builds the run,
// whose constructor already reads the configuration.
int runIdentify(const QStringList &args)
{
    ParsedArgs parsed;
    if (const int rc = startCommand(identifySyntax(), args, parsed); rc >= 0)
        return rc;
    IdentifyOptions o;
    if (!parseIdentifyOptions(parsed, o))
        return kExitUsage;
    // The configuration as search reads it: -c FILE, else config.cfg in the
    // current directory when there is one.
    const QString configFile = o.hasConfigFile ? o.configFile : QStringLiteral("config.cfg");
    // Only a file named with -c is required. A missing config.cfg is passed over, and the settings
    // keep their defaults.
    if (o.hasConfigFile && !QFileInfo(configFile).isFile())
        return usageError(identifySyntax(), QStringLiteral("-c %1: no such configuration file").arg(configFile));
    if (QFileInfo(configFile).isFile())
        config.loadFile(configFile);
    // Checked after loading, so that values from the file are covered. Problems are reported but
    // do not stop the command.
    for (const ConfigProblem &p : configProblems(config))
        diagnose(kCommand, p.text());
    // Has to come after the file is loaded and before the configuration is read for the address
    // and the search.
    deriveMetaSettings(config);
    // The option wins over the configuration, and an empty --repository counts as not given.
    // Either address goes through the same check below.
    QString baseUrl = o.repository.isEmpty() ? repositoryUrl(config) : o.repository;
    if (!checkedRepository(baseUrl))
        return kExitUsage;
    // Called for its effect, so the result is dropped. The table is loaded before the run names
    // the sample's edge.
    loadBuiltInXrayData();
    IdentifyRun run(o, baseUrl);
    return run.run();
}
