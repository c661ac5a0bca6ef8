// plot: spectra drawn by the viewer's chart painter into a PNG, SVG or PDF
// figure, without a display. The files become the curves of the one chart
// painter that also paints the viewer (plot/chartpainter.h), as the local
// works of the viewer would; the figure options (cli/plot_options.h) set its
// size, texts, ranges, legend, colours and display, and the chart writer
// writes the file. No widget is made: the command runs on Qt Gui.
#include "cli/commands.h"
#include "cli/plot_options.h"
#include "cli/spectrum_input.h"

#include "plot/chartexport.h"
#include "plot/chartpainter.h"
#include "work/reading.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cmath>

namespace {

const QString kCommand = QStringLiteral("plot");
// The vertical distance of stacked normalised curves, the viewer's.
constexpr double kDefaultStack = 0.2;

struct PlotOptions
{
    SpectrumOptions spectra;
    FigureOptions figure;
    QString output;
    std::optional<double> stack;
    QString target;
};

void usageError(const QString &message)
{
    ::usageError(plotSyntax(), message);
}

ChartFigure figureOf(const FigureOptions &f)
{
    return ChartFigure{f.millimetres(), f.resolution()};
}

bool parseOptions(const ParsedArgs &parsed, PlotOptions &o)
{
    for (const auto &option : parsed.given) {
        const QString &name = option.first;
        const QString &value = option.second;
        QString why;
        const OptionTaken figure = takeFigureOption(name, value, o.figure, why);
        if (figure == OptionTaken::Wrong) {
            usageError(why);
            return false;
        }
        if (figure == OptionTaken::Taken)
            continue;
        if (name == QLatin1String("--output")) {
            if (chartFormatOf(value) == ChartFormat::Unknown) {
                usageError(QStringLiteral("--output must end in .png, .svg or .pdf, not '%1'").arg(value));
                return false;
            }
            o.output = value;
        } else if (name == QLatin1String("--raw")) {
            o.figure.view = FigureOptions::View::Raw;
        } else if (name == QLatin1String("--normalized")) {
            o.figure.view = FigureOptions::View::Normalised;
        } else if (name == QLatin1String("--stack")) {
            double stack = 0.0;
            if (!toNumber(value, stack)) {
                usageError(QStringLiteral("--stack needs a number, not '%1'").arg(value));
                return false;
            }
            o.stack = stack;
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
    const ChartPage picture = chartPageOf(figureOf(o.figure), ChartFormat::Png);
    if (chartFormatOf(o.output) == ChartFormat::Png &&
        (picture.pixels.width() > maxPicturePixels || picture.pixels.height() > maxPicturePixels)) {
        usageError(QStringLiteral("the picture would be %1x%2 pixels, more than %3 a side: a lower --dpi or a "
                                  "smaller --size")
                       .arg(picture.pixels.width())
                       .arg(picture.pixels.height())
                       .arg(maxPicturePixels));
        return false;
    }
    if (o.figure.view == FigureOptions::View::Difference && o.target.isEmpty()) {
        usageError(QStringLiteral("--view difference needs --target FILE"));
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

ChartSettings::Display displayOf(FigureOptions::View view)
{
    switch (view) {
    case FigureOptions::View::Raw:
        return ChartSettings::Display::Read;
    case FigureOptions::View::Normalised:
        break;
    case FigureOptions::View::Derivative:
        return ChartSettings::Display::Derivative;
    case FigureOptions::View::Difference:
        return ChartSettings::Display::Difference;
    }
    return ChartSettings::Display::Normalised;
}

ChartSettings::LegendPlace legendPlaceOf(FigureOptions::Legend legend)
{
    return legend == FigureOptions::Legend::Outside ? ChartSettings::LegendPlace::Outside
                                                    : ChartSettings::LegendPlace::Best;
}

// The stack step: as given; else the viewer's for normalised curves, and
// none for the derivative and the difference, whose curves lie about zero.
double stackOf(const PlotOptions &o)
{
    if (o.figure.noStack)
        return 0.0;
    if (o.stack)
        return *o.stack;
    return o.figure.view == FigureOptions::View::Normalised ? kDefaultStack : 0.0;
}

// The figure's look: its texts and lines in points, the palette or the
// state colours, plain tick numbers whatever the locale, exact ranges and
// the titles given.
void applyFigureOptions(const FigureOptions &f, ChartSettings &s)
{
    s.display = displayOf(f.view);
    s.style = ChartStyle::forFigures();
    s.colours =
        f.colours == FigureOptions::Colours::States ? ChartSettings::Colours::States : ChartSettings::Colours::Palette;
    s.legend = f.legend != FigureOptions::Legend::None;
    s.legendPlace = legendPlaceOf(f.legend);
    s.tickNumbers = ChartSettings::TickNumbers::Plain;
    ChartPrint print;
    print.dpi = f.resolution();
    print.fontPt = f.fontPt;
    print.lineWidthPt = f.lineWidthPt;
    s.print = print;
    if (f.xRange)
        s.xRange = {false, f.xRange->from, f.xRange->to};
    if (f.yRange)
        s.yRange = {false, f.yRange->from, f.yRange->to};
    s.title = f.title.value_or(QString());
    s.xTitle = f.xLabel;
    s.yTitle = f.yLabel;
}

// The chart's settings from the options; `edge` is the one found for the
// target, else for the first file with one ("Cu K"), or empty.
ChartSettings settingsOf(const PlotOptions &o, const QString &edge)
{
    ChartSettings s;
    applyFigureOptions(o.figure, s);
    s.stackStep = stackOf(o);
    s.beforeEv = o.spectra.before;
    s.afterEv = o.spectra.after;
    s.targetFirst = true;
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

// "8929–9129 eV": the energy range of the plot, to three digits of its width.
QString energyRangeText(const ChartLayout &l)
{
    const double lo = std::min(l.left, l.right);
    const double hi = std::max(l.left, l.right);
    const int places = std::clamp(2 - int(std::floor(std::log10(hi - lo))), 0, 6);
    return QStringLiteral("%1\u2013%2 eV").arg(QString::number(lo, 'f', places), QString::number(hi, 'f', places));
}

// Leaves out (names on stderr, unshown) the curves that have no point in
// the figure's energy range; true when any curve is left.
bool leaveOutUndrawn(QList<ChartCurve> &curves, const ChartSettings &settings, const ChartFigure &figure,
                     ChartFormat format, int &rc)
{
    const ChartLayout l = ChartPainter().layout(curves, settingsOnPage(settings, chartPageOf(figure, format)));
    for (int i : l.outsideRange) {
        diagnose(kCommand, curves.at(i).name, QStringLiteral("no data in %1: not drawn").arg(energyRangeText(l)));
        curves[i].shown = false;
        rc = 1;
    }
    if (std::none_of(curves.cbegin(), curves.cend(), [](const ChartCurve &c) { return c.shown; })) {
        diagnose(kCommand, QStringLiteral("no file has data in %1; nothing drawn").arg(energyRangeText(l)));
        return false;
    }
    return true;
}

} // namespace

int runPlot(const QStringList &args)
{
    ParsedArgs parsed;
    if (const int rc = startCommand(plotSyntax(), args, parsed); rc >= 0)
        return rc;
    PlotOptions o;
    if (!parseOptions(parsed, o))
        return 2;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        diagnose(kCommand, QStringLiteral("needs a GUI application to paint"));
        return 1;
    }
    const bool raw = o.figure.view == FigureOptions::View::Raw;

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
            diagnose(kCommand, in.path, in.error);
            rc = 1;
            continue;
        }
        if (!raw && !in.spectrum.normaliseWithShift()) {
            diagnose(kCommand, in.path,
                     QStringLiteral("not normalised: %1; drawn flat")
                         .arg(normalisationProblemText(in.spectrum.normalisationProblem())));
            rc = 1;
        }
        if (edge.isEmpty())
            edge = in.edge;
        inputs.append(&in);
        isTarget.append(i == 0 && !o.target.isEmpty());
    }
    if (inputs.isEmpty()) {
        diagnose(kCommand, QStringLiteral("no file could be read; nothing drawn"));
        return 1;
    }

    // The spectra stay where they are while the chart is painted.
    QList<ChartCurve> curves;
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        curves.append(curveOf(*inputs.at(i), int(i) + 1));
        curves.last().target = isTarget.at(i);
    }
    const ChartSettings settings = settingsOf(o, edge);
    const ChartFigure figure = figureOf(o.figure);
    if (!leaveOutUndrawn(curves, settings, figure, chartFormatOf(o.output), rc))
        return 1;
    ChartPainter painter;
    QString why;
    const QString title = o.figure.title.value_or(QStringLiteral("XAFS spectra"));
    const auto paint = [&](QPainter *p, const ChartPage &page) {
        painter.paint(p, curves, settingsOnPage(settings, page));
    };
    if (!writeFigure(o.output, figure, title, paint, &why)) {
        diagnose(kCommand, o.output, QStringLiteral("cannot write: %1").arg(reasonText(why)));
        rc = 1;
    }
    return rc;
}
