// Chart painting: a whole search's worth of spectra painted into a
// 1600 x 1000 image, in normalised display with stacking, N = 100, 2,000
// and 10,000 shown spectra of 600 points each: through the viewer's paint
// path (background, then the viewer's draw: curves built from the works,
// picking, the painter) and through the chart painter alone from a curve
// list (what kestix-xafs plot and the exports do); the counter per_curve
// is the time per shown curve. Also one repaint after a wheel zoom, the
// read and whole-scan displays, and the normalisation call every paint
// makes per spectrum when nothing changed; and a figure of 500 real scans
// written as PNG, SVG and PDF, with the file's size. Runs headless (offscreen)
// unless QT_QPA_PLATFORM says otherwise.
#include "elements/xraydata.h"
#include "plot/chartexport.h"
#include "plot/chartpainter.h"
#include "spectrum/gui/viewer.h"
#include "testsupport/viewerform.h"
#include "tests/spectrum/synthetic.h"
#include "work/work.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QEnterEvent>
#include <QImage>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <QWheelEvent>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr int kPoints = 600;

// A copper-like K spectrum of 600 points whose edge, white line and
// oscillations differ a little from work to work.
XafsSpectrum workSpectrum(int i)
{
    SyntheticEdge p;
    p.edge = 8979.0 + (i % 7) - 3;
    p.first = 8780.0;
    p.last = 9580.0;
    p.points = kPoints;
    p.peakAt = p.edge + 12.0;
    p.peakHeight = 0.3 + 0.02 * (i % 5);
    p.wiggle = 0.05 + 0.01 * (i % 3);
    p.scale = 1.0 + 0.1 * (i % 4);
    return makeEdgeSpectrum(p);
}

// N read and normalised repository works of a Cu K search, all shown, and
// a viewer whose chart is 1600 x 1000 with the mouse in its middle.
struct Scene
{
    Works searchWorks;
    Works localWorks;
    std::unique_ptr<Viewer> viewer;
    QImage image{kWidth, kHeight, QImage::Format_RGB32};

    explicit Scene(int n) : viewer(std::make_unique<Viewer>())
    {
        for (int i = 0; i < n; ++i) {
            auto *w = new Work(i + 1, QJsonObject{{QStringLiteral("id"), QStringLiteral("bench%1").arg(i + 1)}});
            w->setReadSpectrum(workSpectrum(i), QStringLiteral("bench%1.dat").arg(i + 1));
            w->setElementAndEdge(QStringLiteral("Cu"), QStringLiteral("K"));
            w->applyEdge(true);
            searchWorks.addWork(w);
        }
        viewer->searchWorks = &searchWorks;
        viewer->localWorks = &localWorks;
        viewer->setNewEdge(QStringLiteral("Cu K"));
        ViewerForm(*viewer).ViewA->setFixedSize(kWidth, kHeight);
        const QPointF middle(kWidth / 2.0, kHeight / 2.0);
        QEnterEvent enter(middle, middle, middle);
        QApplication::sendEvent(ViewerForm(*viewer).ViewA, &enter);
        QMouseEvent move(QEvent::MouseMove, middle, middle, Qt::NoButton, Qt::NoButton, Qt::NoModifier,
                         QPointingDevice::primaryPointingDevice());
        QApplication::sendEvent(ViewerForm(*viewer).ViewA, &move);
    }
    ~Scene()
    {
        viewer.reset();
        searchWorks.clear();
    }

    void paint() { viewer->chartWidget()->render(&image); }

    bool ready() const
    {
        return ViewerForm(*viewer).ViewA->width() == kWidth && ViewerForm(*viewer).ViewA->height() == kHeight;
    }
};

std::map<int, std::unique_ptr<Scene>> scenes;

Scene &sceneOf(int n)
{
    std::unique_ptr<Scene> &s = scenes[n];
    if (!s)
        s = std::make_unique<Scene>(n);
    return *s;
}

// The time of one paint per shown curve.
void countPerCurve(benchmark::State &state, int shown)
{
    state.counters["shown"] = double(shown);
    state.counters["per_curve"] =
        benchmark::Counter(double(shown), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ViewerDraw(benchmark::State &state)
{
    Scene &s = sceneOf(int(state.range(0)));
    if (!s.ready()) {
        state.SkipWithError("the chart is not 1600 x 1000");
        return;
    }
    s.paint(); // the first paint fits the range
    for (auto _ : state) {
        s.paint();
        benchmark::DoNotOptimize(s.image.constBits());
    }
    countPerCurve(state, int(s.viewer->collectShown(false).size()));
}
BENCHMARK(BM_ViewerDraw)->Arg(100)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The painter alone: N normalised spectra as a curve list, the settings of
// the viewer's default display (XANES window, stacked 0.2 apart), painted
// onto a white 1600 x 1000 image.
void BM_ChartPainter(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::vector<XafsSpectrum> spectra;
    spectra.reserve(size_t(n));
    QList<ChartCurve> curves;
    for (int i = 0; i < n; ++i) {
        spectra.push_back(workSpectrum(i));
        XafsSpectrum &sp = spectra.back();
        sp.setEdgeWindow(8979.0, 100, 100);
        sp.normaliseWithShift();
        ChartCurve c;
        c.spectrum = &sp;
        c.origin = ChartCurve::Origin::Found;
        c.number = i + 1;
        c.name = QStringLiteral("bench%1.dat").arg(i + 1);
        curves.append(c);
    }
    ChartSettings settings;
    settings.size = QSize(kWidth, kHeight);
    settings.edgeEv = 8979.0;
    settings.stackStep = 0.2;
    ChartPainter painter;
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter p(&image);
        painter.paint(&p, curves, settings);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    countPerCurve(state, n);
}
BENCHMARK(BM_ChartPainter)->Arg(100)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same in read display: the spectrum under the mouse gets its fit
// lines and edge mark.
void BM_ViewerDrawRead(benchmark::State &state)
{
    Scene &s = sceneOf(int(state.range(0)));
    ViewerForm(*s.viewer).Normalized->setChecked(false);
    s.paint();
    for (auto _ : state) {
        s.paint();
        benchmark::DoNotOptimize(s.image.constBits());
    }
    ViewerForm(*s.viewer).Normalized->setChecked(true);
}
BENCHMARK(BM_ViewerDrawRead)->Arg(500)->Unit(benchmark::kMillisecond);

// The same with XANES off: every point of every spectrum lies in the chart.
void BM_ViewerDrawWhole(benchmark::State &state)
{
    Scene &s = sceneOf(int(state.range(0)));
    ViewerForm(*s.viewer).XANES->setChecked(false);
    s.paint();
    for (auto _ : state) {
        s.paint();
        benchmark::DoNotOptimize(s.image.constBits());
    }
    ViewerForm(*s.viewer).XANES->setChecked(true);
}
BENCHMARK(BM_ViewerDrawWhole)->Arg(500)->Unit(benchmark::kMillisecond);

// One wheel step in the middle of the chart (zooming in by a tenth about
// the mouse) and the repaint it asks for, from the same range each time;
// Auto Scale is off, as zooming needs.
void BM_ViewerWheelZoom(benchmark::State &state)
{
    Scene &s = sceneOf(int(state.range(0)));
    ViewerForm(*s.viewer).AutoScale->setChecked(false);
    s.paint();
    ChCoord &c = s.viewer->normCoord;
    const double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
    const QPointF middle(kWidth / 2.0, kHeight / 2.0);
    for (auto _ : state) {
        state.PauseTiming();
        c.setDataRange(x0, y0, x1, y1);
        state.ResumeTiming();
        QWheelEvent wheel(middle, middle, QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(s.viewer->chartWidget(), &wheel);
        s.paint();
        benchmark::DoNotOptimize(s.image.constBits());
    }
    ViewerForm(*s.viewer).AutoScale->setChecked(true);
}
BENCHMARK(BM_ViewerWheelZoom)->Arg(500)->Unit(benchmark::kMillisecond);

// What each paint asks of every shown spectrum, several times: normalise()
// when nothing changed returns at once.
void BM_NormaliseUnchanged(benchmark::State &state)
{
    XafsSpectrum s = workSpectrum(0);
    s.setEdgeWindow(8979.0, 100, 100);
    if (!s.normalise()) {
        state.SkipWithError("the spectrum does not normalise");
        return;
    }
    for (auto _ : state) {
        s.norm.dx = s.dx;
        benchmark::DoNotOptimize(s.normalise());
    }
}
BENCHMARK(BM_NormaliseUnchanged)->Unit(benchmark::kNanosecond);

// A figure of 500 real Cu K scans as kestix-xafs plot writes it by default
// (85 x 60 mm, the palette, stacked 0.2 apart, the XANES window, a legend
// at the best corner): the six Cu scans of the demo collection in turn, each
// moved by a few tenths of an eV and scaled a little, so that no two
// coincide. The counter bytes is the size of the file written; arg 0 PNG
// (300 dpi), 1 SVG, 2 PDF.
struct Figure
{
    std::vector<std::unique_ptr<XafsSpectrum>> spectra;
    QList<ChartCurve> curves;
    ChartSettings settings;

    Figure()
    {
        const char *names[] = {"cu.xmu", "cu_10k.xmu", "cu_50k.xmu", "cu_150k.xmu", "cu_rt01.xmu", "cu_romanglass.xdi"};
        QList<XafsSpectrum> scans;
        for (const char *name : names) {
            XafsSpectrum s;
            s.readFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + QLatin1String(name));
            scans.append(s);
        }
        for (int i = 0; i < 500; ++i) {
            auto s = std::make_unique<XafsSpectrum>();
            const double shift = ((i * 7) % 23 - 11) * 0.25;
            const double scale = 1.0 + 0.01 * (i % 13);
            for (const QPointF &q : scans.at(i % scans.size()).points)
                s->addPoint(q.x() + shift, q.y() * scale);
            s->valid = true;
            s->setEdgeWindow(8979.0, 100, 100);
            s->normaliseWithShift();
            ChartCurve c;
            c.spectrum = s.get();
            c.number = i + 1;
            c.label = QStringLiteral("cu%1.dat").arg(i, 3, 10, QLatin1Char('0'));
            curves.append(c);
            spectra.push_back(std::move(s));
        }
        settings.edgeEv = 8979.0;
        settings.stackStep = 0.2;
        settings.colours = ChartSettings::Colours::Palette;
        settings.legend = true;
        settings.tickNumbers = ChartSettings::TickNumbers::Plain;
        settings.style = ChartStyle::forFigures();
        settings.print = ChartPrint();
    }
};

void BM_FigureFile(benchmark::State &state)
{
    static const Figure figure;
    const char *suffix[] = {"png", "svg", "pdf"};
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("bench_figure.%1").arg(suffix[state.range(0)]));
    ChartPainter painter;
    const auto paint = [&](QPainter *p, const ChartPage &page) {
        painter.paint(p, figure.curves, settingsOnPage(figure.settings, page));
    };
    for (auto _ : state) {
        if (!writeFigure(path, ChartFigure(), QStringLiteral("bench"), paint)) {
            state.SkipWithError("the figure could not be written");
            return;
        }
    }
    state.counters["bytes"] = double(QFileInfo(path).size());
    QFile::remove(path);
}
BENCHMARK(BM_FigureFile)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadBuiltInXrayData();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    scenes.clear(); // works and viewers go before the application
    benchmark::Shutdown();
    return 0;
}
