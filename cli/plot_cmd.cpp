// plot: spectra drawn as the viewer paints them, into a PNG, SVG or PDF
// file, without a display. The files become the curves of the one chart
// painter that also paints the viewer (plot/chartpainter.h), as the local
// works of the viewer would, and the chart writer writes the file. No
// widget is made: the command runs on Qt Gui.
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "plot/chartexport.h"
#include "plot/chartpainter.h"
#include "work/reading.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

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

// The curve of the spectrum of `in`, named as the viewer names a local
// work: its path ("stdin" for standard input), numbered from 1.
ChartCurve curveOf(const SpectrumInput &in, int number)
{
    ChartCurve c;
    c.spectrum = &in.spectrum;
    c.shiftEv = in.spectrum.dx;
    c.origin = ChartCurve::Origin::Local;
    c.number = number;
    c.name = in.path == QLatin1String("-") ? QStringLiteral("stdin") : in.path;
    c.label = QFileInfo(c.name).fileName();
    return c;
}

// The chart's settings from the options; `edge` is the one found for the
// target, else for the first file with one ("Cu K"), or empty.
ChartSettings settingsOf(const PlotOptions &o, const QString &edge)
{
    ChartSettings s;
    s.display = o.raw ? ChartSettings::Display::Read : ChartSettings::Display::Normalised;
    s.stackStep = o.stack;
    s.beforeEv = o.spectra.before;
    s.afterEv = o.spectra.after;
    s.targetFirst = true;
    s.size = o.size;
    s.legend = true;
    if (o.spectra.hasEdge) {
        s.edgeEv = o.spectra.edgeEnergy;
    } else if (!edge.isEmpty()) {
        // The tabulated edge, to the six digits the viewer's edge field
        // holds it with, so that the window is the viewer's.
        s.edgeEv = QString::number(edgeFieldEnergy(edge), 'g', 6).toDouble();
    } else {
        s.xanesWindow = false;
    }
    return s;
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
                                        "input; FILE.prj and FILE.prj:NAME are Athena project groups)\n"
                                        "as the viewer paints them, with the same code: frame,\n"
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
    syntax.description += normalisationOptionReference();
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
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        err() << kCommand << ": needs a GUI application to paint\n";
        return 1;
    }

    // The target first, then the files (the target again only when named twice).
    QStringList paths = o.spectra.files;
    if (!o.target.isEmpty())
        paths.prepend(o.target);
    int rc = 0;
    QString edge; // of the target, else of the first file with one
    std::vector<std::unique_ptr<SpectrumInput>> opened = openInputs(kCommand, paths);
    QList<const SpectrumInput *> inputs;
    QList<bool> isTarget;
    for (size_t i = 0; i < opened.size(); ++i) {
        SpectrumInput &in = *opened[i];
        setUpInput(in, o.spectra);
        if (!in.read) {
            err() << kCommand << ": " << in.path << ": " << in.error << "\n";
            rc = 1;
            continue;
        }
        if (!o.raw && !in.spectrum.normaliseWithShift()) {
            err() << kCommand << ": " << in.path << ": not normalised, drawn flat\n";
            rc = 1;
        }
        if (edge.isEmpty())
            edge = in.edge;
        inputs.append(&in);
        isTarget.append(i == 0 && !o.target.isEmpty());
    }
    if (inputs.isEmpty()) {
        err() << kCommand << ": no file could be read; nothing drawn\n";
        return 1;
    }

    // The spectra stay where they are while the chart is painted.
    QList<ChartCurve> curves;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        curves.append(curveOf(*inputs.at(i), int(i) + 1));
        curves.last().target = isTarget.at(i);
    }
    const ChartSettings settings = settingsOf(o, edge);
    ChartPainter painter;
    QString why;
    if (!writeChart(
            o.output, o.size, QStringLiteral("Viewer"), [&](QPainter *p) { painter.paint(p, curves, settings); },
            &why)) {
        err() << kCommand << ": " << o.output << ": cannot write: " << why << "\n";
        rc = 1;
    }
    return rc;
}
