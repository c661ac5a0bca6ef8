// Harness that shows a list of works downloading from a loopback repository
// started in the same process (the window's list view over the works, the
// downloads sent by the search service), and the normalised spectra of the
// works that read (screenshots, manual checks). One work trickles slowly,
// one is pink (its data name had to be guessed), one fails (404).
//
//   workDemo [--quit-after-ms N]
#include "config/config.h"
#include "elements/xraydata.h"
#include "repository/server.h"
#include "testsupport/zipbuilder.h"
#include "search/searchservice.h"
#include "work/gui/worklist.h"
#include "work/work.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// An archive of (name, bytes) members, built with the test suites' writer.
QByteArray zipOf(const QList<QPair<QByteArray, QByteArray>> &members)
{
    ZipBuilder b;
    for (const auto &m : members)
        b.add(m.first, m.second);
    return b.build();
}

// The directory comes from a compile-time macro. A spectrum that cannot be opened gives an empty
// array, so the demo still starts, with an empty data member in that work's archive.
QByteArray demoSpectrum(const char *name)
{
    QFile f(QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The name goes into the JSON text unescaped, so it must hold no quote or backslash.
QByteArray meta(const QString &dataName)
{
    return QStringLiteral(R"({"local":{"layout":"guess","xafs_filename_list":["%1"]}})").arg(dataName).toUtf8();
}

// Paints the normalised spectra of the works that read.
class NormChart : public QWidget
{
public:
    // Holds a reference to the list instead of a copy, so each repaint draws the works as they
    // stand at that moment.
    explicit NormChart(const Works &works) : works(works) { setMinimumSize(900, 380); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        // The margins leave 60 pixels on the left for the y labels and 40 at the bottom, where the
        // tick labels (4 to 20 below the plot) and the caption (20 to 36) go.
        const QRectF plot = QRectF(rect()).adjusted(60, 20, -20, -40);
        const double x0 = 8900, x1 = 9300, y0 = -0.1, y1 = 1.4;
        // Maps data to pixels: 9100 on the x axis is (9100 - 8900) / 400 = 0.5, the middle of the
        // plot. Pixels grow downwards, so y is taken off the bottom edge: -0.1 lands on the bottom
        // line and 1.4 on the top one.
        const auto at = [&](double x, double y) {
            return QPointF(plot.left() + (x - x0) / (x1 - x0) * plot.width(),
                           plot.bottom() - (y - y0) / (y1 - y0) * plot.height());
        };
        p.setPen(Qt::gray);
        p.drawRect(plot);
        for (double y : {0.0, 1.0}) {
            p.drawLine(at(x0, y), at(x1, y));
            p.drawText(QRectF(0, at(x0, y).y() - 8, 55, 16), Qt::AlignRight, QString::number(y));
        }
        // Whole steps of 100 are exact in a double, so the loop reaches the right end too and
        // labels 8900, 9000, 9100, 9200 and 9300.
        for (double x = x0; x <= x1; x += 100)
            p.drawText(QRectF(at(x, y0).x() - 30, plot.bottom() + 4, 60, 16), Qt::AlignCenter, QString::number(x));
        p.drawText(QRectF(plot.left(), plot.bottom() + 20, plot.width(), 16), Qt::AlignCenter,
                   QStringLiteral("Energy [eV]   (normalised absorption of the works read)"));
        const QList<QColor> colours{QColor(200, 30, 30), QColor(30, 90, 200), QColor(20, 150, 60)};
        int k = 0;
        for (const Work *w : works.works()) {
            // Works without usable data or without a normalised spectrum are passed over before
            // `k` moves, so colours and legend rows go by the curves drawn, not by the position in
            // the list.
            if (!w->dataOk() || !w->spectrum().normalised)
                continue;
            QPainterPath path;
            bool first = true;
            // Points outside the x range are dropped. The first one kept has to open the path with
            // moveTo(), or the curve would begin with a line from the origin of the widget.
            for (const QPointF &pt : w->spectrum().norm.points) {
                if (pt.x() < x0 || pt.x() > x1)
                    continue;
                const QPointF q = at(pt.x(), pt.y());
                first ? path.moveTo(q) : path.lineTo(q);
                first = false;
            }
            // `k` is raised here, before the legend uses it: the first curve takes colour 0 and
            // its text stands 20 pixels below the plot's top, the second takes colour 1 and stands
            // at 40. From the fourth curve on the colours repeat.
            const QColor c = colours.at(k++ % colours.size());
            p.setPen(QPen(c, 2));
            p.drawPath(path);
            p.drawText(QPointF(plot.right() - 200, plot.top() + 20 * k),
                       QStringLiteral("%1  %2").arg(w->id(), w->edgeLabel()));
        }
    }

private:
    const Works &works;
};

} // namespace

int main(int argc, char **argv)
{
    // Declared first and so destroyed last: the directory is removed only after the server, the
    // works and the window are gone.
    QTemporaryDir tmp;
    config.set(QStringLiteral("DATA_DIR"), tmp.path(), QLatin1Char(' ') + tmp.path());
    config.set(QStringLiteral("META_JSON_NAME"), QStringLiteral("meta.json"), QStringLiteral(" meta.json"));
    config.set(QStringLiteral("META_ID_TAG"), QStringLiteral("0"), QStringLiteral(" 0 local.layout ^guess$"));
    config.set(QStringLiteral("META_TYPE_NAME"), QStringLiteral("0"), QStringLiteral(" 0 \"Local Guess\""));
    // Called once the four settings above hold the demo's values. The repository address is not
    // among them, as it is known only when the server listens.
    deriveSettings();
    QDir::setCurrent(tmp.path());

    QApplication app(argc, argv);
    loadBuiltInXrayData();
    int quitAfterMs = 0;
    const QStringList args = app.arguments();
    const qsizetype q = args.indexOf(QStringLiteral("--quit-after-ms"));
    // indexOf() gives -1 without the option, and index 0 is the program's name. An option without
    // a value after it is ignored, and a value that is no number becomes 0, which means no timer.
    if (q > 0 && q + 1 < args.size())
        quitAfterMs = args.at(q + 1).toInt();

    RepositoryServer server;
    server.slowDurationMs = 4000;
    server.collection.setArchive(
        QStringLiteral("cu-foil"),
        zipOf({{"meta.json", meta(QStringLiteral("cu.xmu"))}, {"cu.xmu", demoSpectrum("cu.xmu")}}));
    server.collection.setArchive(
        QStringLiteral("cu-10k-slow"),
        zipOf({{"meta.json", meta(QStringLiteral("cu_10k.xmu"))}, {"cu_10k.xmu", demoSpectrum("cu_10k.xmu")}}));
    // The fault is attached to the id of the archive set just above, so the work still has its
    // complete content to deliver.
    server.collection.setFault(QStringLiteral("cu-10k-slow"), DownloadFault::Slow);
    // The metadata names a file that is not in the archive: the member's name has underscores for
    // the brackets and another extension. This mismatch is what makes the data name a guess.
    server.collection.setArchive(QStringLiteral("cu-rt-guessed"),
                                 zipOf({{"meta.json", meta(QStringLiteral("cu_rt01(1).dat"))},
                                        {"cu_rt01_1_.txt", demoSpectrum("cu_rt01.xmu")}}));
    if (!server.listen(0))
        return 1;
    // Set only after listen() has succeeded, because the address is read from the running server.
    // It has to be in place before the downloads start below.
    config.set(QStringLiteral("REPOSITORY_URL"), server.baseUrl(), QLatin1Char(' ') + server.baseUrl());

    QWidget window;
    window.setWindowTitle(QStringLiteral("Works from %1").arg(server.baseUrl()));
    auto *layout = new QVBoxLayout(&window);
    Works works;
    SearchService service(works);
    WorkListModel model;
    model.setWorks(&works);
    model.setColumns({WorkColumn::No, WorkColumn::Show, WorkColumn::Shift, WorkColumn::DataFile, WorkColumn::MetaType,
                      WorkColumn::Edge, WorkColumn::Date, WorkColumn::KeyWords, WorkColumn::Id, WorkColumn::Specimen});
    auto *view = new WorkListView;
    view->setModel(&model);
    layout->addWidget(view);
    // The first three ids match the archives set above. The last one has none, which makes it the
    // failing download.
    const QStringList ids{QStringLiteral("cu-foil"), QStringLiteral("cu-10k-slow"), QStringLiteral("cu-rt-guessed"),
                          QStringLiteral("missing-work")};
    QList<Work *> batch;
    for (int i = 0; i < ids.size(); ++i) {
        // `i + 1` becomes the last digit of the day, so the date stays well formed for up to nine
        // ids.
        const QJsonObject doc{
            {QStringLiteral("id"), ids.at(i)},
            {QStringLiteral("date_uploaded_dtsi"), QStringLiteral("2024-05-0%1T10:00:00Z").arg(i + 1)},
            {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge")}},
            {QStringLiteral("specimen_set_tesim"), QJsonArray{QStringLiteral("Cu")}}};
        batch << new Work(i + 1, doc);
    }
    works.addWorks(batch);
    view->fitColumns();
    auto *chart = new NormChart(works);
    layout->addWidget(chart);
    auto *status = new QLabel(QStringLiteral("downloading..."));
    layout->addWidget(status);
    int done = 0;
    // The chart listens to nothing itself, so its repaint is asked for here. The captured locals
    // belong to main() and outlive the event loop below. Connected before any download starts, so
    // that no signal is missed.
    QObject::connect(&service, &SearchService::downloadHandled, &window, [&]() {
        ++done;
        status->setText(QStringLiteral("%1 of %2 downloads handled").arg(done).arg(works.size()));
        chart->update();
        view->fitColumns();
    });
    QObject::connect(&works, &Works::log, [](const QString &m) { qInfo("%s", qPrintable(m)); });
    for (Work *w : works.works())
        service.startDownload(w, QStringLiteral("Demo-%1").arg(w->number()), QStringLiteral("Cu"), QStringLiteral("K"));
    window.resize(1100, 560);
    window.show();
    // Without a positive time the demo runs until its window is closed.
    if (quitAfterMs > 0)
        QTimer::singleShot(quitAfterMs, &app, &QCoreApplication::quit);
    return app.exec();
}
