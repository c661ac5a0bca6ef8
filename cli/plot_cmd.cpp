// plot: spectra drawn as the viewer paints them, into a PNG, SVG or PDF
// file, without a display. The files become local works of a viewer that
// is never shown; the viewer paints them through the same code as on the
// screen and its export writes the file.
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "spectrum/gui/chartexport.h"
#include "spectrum/gui/viewer.h"
#include "work/gui/work.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

namespace {

const QString kCommand = QStringLiteral("plot");
// The default picture size, in pixels (PNG) or points (PDF, SVG).
constexpr int kDefaultWidth = 1600;
constexpr int kDefaultHeight = 1000;
// The largest side accepted: a picture of 16384 x 16384 pixels is 1 GiB.
constexpr int kMaxSide = 16384;

struct PlotOptions
{
    SpectrumOptions spectra;
    QString output;
    QSize size{kDefaultWidth, kDefaultHeight};
    bool raw = false;
    bool hasStack = false;
    double stack = 0.2;
    QString target;
};

void usageError(const QString &message)
{
    err() << kCommand << ": " << message << "\n";
}

bool parseSize(const QString &text, QSize &size)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{1,6})[xX](\\d{1,6})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return false;
    const int w = m.captured(1).toInt();
    const int h = m.captured(2).toInt();
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide)
        return false;
    size = QSize(w, h);
    return true;
}

bool parseOptions(const ParsedArgs &parsed, PlotOptions &o)
{
    for (const auto &option : parsed.given) {
        const QString &name = option.first;
        const QString &value = option.second;
        if (name == QLatin1String("--output")) {
            if (chartFormatOf(value) == ChartFormat::Unknown) {
                usageError(QStringLiteral("--output must end in .png, .svg or .pdf, not '%1'").arg(value));
                return false;
            }
            o.output = value;
        } else if (name == QLatin1String("--size")) {
            if (!parseSize(value, o.size)) {
                usageError(
                    QStringLiteral("--size needs WIDTHxHEIGHT, each 1 to %1, not '%2'").arg(kMaxSide).arg(value));
                return false;
            }
        } else if (name == QLatin1String("--raw")) {
            o.raw = true;
        } else if (name == QLatin1String("--normalized")) {
            o.raw = false;
        } else if (name == QLatin1String("--stack")) {
            if (!toNumber(value, o.stack)) {
                usageError(QStringLiteral("--stack needs a number, not '%1'").arg(value));
                return false;
            }
            o.hasStack = true;
        } else if (name == QLatin1String("--target")) {
            if (value.isEmpty()) {
                usageError(QStringLiteral("--target needs a file"));
                return false;
            }
            o.target = value;
        } else if (!takeSpectrumOption(kCommand, name, value, o.spectra)) {
            return false;
        }
    }
    o.spectra.files = parsed.operands;
    if (o.output.isEmpty()) {
        usageError(QStringLiteral("--output FILE is required"));
        return false;
    }
    if (o.spectra.files.isEmpty() && o.target.isEmpty()) {
        usageError(QStringLiteral("no input file"));
        return false;
    }
    return true;
}

// A local work of the viewer holding the set-up spectrum of `in`.
Work *workOf(const SpectrumInput &in, int number)
{
    auto *w = new Work(-1, QJsonObject());
    w->DataFileName->setText(in.path == QLatin1String("-") ? QStringLiteral("stdin") : in.path);
    w->spectrum = in.spectrum;
    w->dataOk = true;
    w->isLocal = true;
    w->No->setText(QString::number(number));
    const QStringList edge = in.edge.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (edge.size() == 2) {
        w->aName = edge.at(0);
        w->hole = edge.at(1);
    }
    return w;
}

} // namespace

CommandSyntax plotSyntax()
{
    CommandSyntax syntax;
    syntax.name = kCommand;
    syntax.synopsis = {QStringLiteral("plot --output FILE [--size WxH] [--raw | --normalized] [--stack STEP]"),
                       QStringLiteral("[--edge-energy EV] [--before 50] [--after 150] [--target FILE]"),
                       QStringLiteral("[--columns labels|first-two] [NORMALISATION OPTIONS] FILES...")};
    syntax.description = QStringLiteral("Draws the FILEs (set up as normalize does; - reads standard\n"
                                        "input) as the viewer paints them, with the same code: frame,\n"
                                        "grid, ticks, the viewer's pens for local files, the target\n"
                                        "(drawn first, at the bottom of a stack) in the colour of the\n"
                                        "single-selected spectrum, and a legend with the file names.\n"
                                        "--output FILE ending in .png: a picture of WxH pixels\n"
                                        "(default 1600x1000, each side at most 16384); .svg: vector\n"
                                        "lines and texts in a view box of WxH; .pdf: one page of WxH\n"
                                        "points.\n"
                                        "--normalized (default) draws the normalised curves, stacked\n"
                                        "STEP apart (default 0.2, the viewer's; 0: not stacked); a\n"
                                        "spectrum that does not normalise is drawn flat with a note\n"
                                        "and named on stderr (exit 1). --raw draws the absorption as\n"
                                        "read. With --edge-energy, or an edge found for the target\n"
                                        "(else the first file), the energy axis is the XANES window\n"
                                        "EV-before .. EV+after (eV); without an edge, the whole scans.\n"
                                        "Runs without a display (the offscreen platform unless\n"
                                        "QT_QPA_PLATFORM names another).\n");
    const QString none;
    syntax.options = {{QStringLiteral("--output"), QStringLiteral("FILE")},
                      {QStringLiteral("--size"), QStringLiteral("WxH")},
                      {QStringLiteral("--raw"), none},
                      {QStringLiteral("--normalized"), none},
                      {QStringLiteral("--stack"), QStringLiteral("STEP")},
                      {QStringLiteral("--edge-energy"), QStringLiteral("EV")},
                      {QStringLiteral("--before"), QStringLiteral("EV")},
                      {QStringLiteral("--after"), QStringLiteral("EV")},
                      {QStringLiteral("--target"), QStringLiteral("FILE")},
                      {QStringLiteral("--columns"), QStringLiteral("RULE")}};
    syntax.options += normalisationOptionRows();
    syntax.description += QStringLiteral("NORMALISATION OPTIONS as for normalize (--e0, --pre, --post,\n"
                                         "--step, --element, --edge-naming, --normalisation, --strict).\n");
    return syntax;
}

int runPlot(const QStringList &args)
{
    ParsedArgs parsed;
    if (const int rc = startCommand(plotSyntax(), args, parsed); rc >= 0)
        return rc;
    PlotOptions o;
    if (!parseOptions(parsed, o))
        return 2;
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        err() << kCommand << ": needs a GUI application to paint\n";
        return 1;
    }

    Works searchWorks;
    Works localWorks;
    QButtonGroup selectGroup;
    selectGroup.setExclusive(true);
    Viewer viewer;
    viewer.searchWorks = &searchWorks;
    viewer.localWorks = &localWorks;

    // The target first, then the files (the target again only when named twice).
    QStringList paths = o.spectra.files;
    if (!o.target.isEmpty())
        paths.prepend(o.target);
    int rc = 0;
    QString edge; // of the target, else of the first file with one
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SpectrumInput in;
        in.path = paths.at(i);
        setUpInput(in, o.spectra);
        if (!in.read) {
            err() << kCommand << ": " << in.path << ": " << in.error << "\n";
            rc = 1;
            continue;
        }
        if (!o.raw && !in.spectrum.normalised) {
            err() << kCommand << ": " << in.path << ": not normalised, drawn flat\n";
            rc = 1;
        }
        Work *w = workOf(in, int(localWorks.works.size()) + 1);
        localWorks.addWork(w);
        selectGroup.addButton(w->SSelect);
        if (i == 0 && !o.target.isEmpty())
            w->SSelect->setChecked(true);
        if (edge.isEmpty())
            edge = in.edge;
    }
    if (localWorks.works.isEmpty()) {
        err() << kCommand << ": no file could be read; nothing drawn\n";
        return 1;
    }

    // The viewer's controls as the options set them.
    viewer.ShowOnlyTargetEdge->setChecked(false);
    viewer.Normalized->setChecked(!o.raw);
    viewer.ShiftBy->setChecked(o.stack != 0.0);
    viewer.ShiftByVal->setText(shortest(o.stack));
    viewer.BeforeEeV->setText(shortest(o.spectra.before));
    viewer.AfterEeV->setText(shortest(o.spectra.after));
    if (o.spectra.hasEdge) {
        viewer.EdgeEeV->setText(shortest(o.spectra.edgeEnergy));
        viewer.XANES->setChecked(true);
    } else if (!edge.isEmpty()) {
        viewer.setNewEdge(edge);
        viewer.XANES->setChecked(true);
    } else {
        viewer.XANES->setChecked(false);
    }

    QString why;
    if (!viewer.exportChart(o.output, o.size, &why)) {
        err() << kCommand << ": " << o.output << ": cannot write: " << why << "\n";
        rc = 1;
    }
    searchWorks.clear();
    localWorks.clear();
    return rc;
}
