// Small harness: shows the viewer alone with the data files given as
// arguments, read the way the main window reads dropped files.
//   viewerDemo [--ja] [--read] [--fixed-scale] [--fit [--components K]
//              [--per-reference]] [--pca N] [--local | --search] FILE...
// Files after --search become repository works (drawn with the repository
// pens), files after --local (the default) local works. --read starts in
// read display, --fixed-scale with Auto Scale off (so wheel zoom and panning
// stay). --fit takes the first file as the sample (S) and the others as
// references (M) and fits once the window shows, with up to K components
// and, with --per-reference, one shift per reference. --pca N ticks the
// first N files and opens the principal component analysis of them, with
// the other files as targets.
#include "elements/xraydata.h"
#include "spectrum/gui/viewer.h"
#include "work/work.h"

#include "spectrum/fitsetup.h"

#include <QApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

// A work read from `path`; null when the file cannot be read.
Work *readWork(const QString &path, bool local, int number)
{
    XafsSpectrum s;
    if (!s.readFile(path)) {
        std::fprintf(stderr, "viewerDemo: %s: cannot read\n", qPrintable(path));
        return nullptr;
    }
    auto *w = new Work(number, QJsonObject{{QStringLiteral("id"), QFileInfo(path).baseName()}});
    w->setReadSpectrum(s, path);
    if (local)
        w->setLocal(path);
    w->applyEdge(false);
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QTranslator translator;
    if (args.contains(QStringLiteral("--ja")) && translator.load(QStringLiteral(":kestixXAFS_ja_JP")))
        app.installTranslator(&translator);
    loadBuiltInXrayData();

    Works searchWorks;
    Works localWorks;
    Viewer viewer;
    viewer.searchWorks = &searchWorks;
    viewer.localWorks = &localWorks;
    TargetChoice target;
    searchWorks.setTargetChoice(&target);
    localWorks.setTargetChoice(&target);

    bool local = true;
    QList<Work *> read;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--components") || a == QLatin1String("--pca")) {
            ++i; // its value is read below
            continue;
        }
        if (a == QLatin1String("--search") || a == QLatin1String("--local")) {
            local = a == QLatin1String("--local");
            continue;
        }
        if (a.startsWith(QLatin1String("--")))
            continue;
        Works &registry = local ? localWorks : searchWorks;
        Work *w = readWork(a, local, int(registry.size()) + 1);
        if (!w)
            continue;
        registry.addWork(w);
        read.append(w);
        if (!w->aName().isEmpty() && !w->hole().isEmpty() && !viewer.hasEdges())
            viewer.setNewEdge(QStringLiteral("%1 %2").arg(w->aName(), w->hole()));
        std::printf("%s %d: %s, edge %s %s, e0 %g eV, %s\n", local ? "local" : "repository", int(registry.size()),
                    qPrintable(a), qPrintable(w->aName()), qPrintable(w->hole()), w->spectrum().e0,
                    w->spectrum().normalised ? "normalised" : "not normalised");
    }

    std::fflush(stdout);

    // As the main window wires them.
    for (Works *registry : {&searchWorks, &localWorks})
        QObject::connect(registry, &Works::updated, &viewer, &Viewer::update);
    QObject::connect(&viewer, &Viewer::hide, &viewer, [](Work *w) { w->setShown(false); });
    QObject::connect(&viewer, &Viewer::log, [](const QString &msg) { std::printf("log: %s\n", qPrintable(msg)); });

    if (args.contains(QStringLiteral("--read")))
        viewer.setNormalisedDisplay(false);
    if (args.contains(QStringLiteral("--fixed-scale")))
        viewer.setAutoScale(false);
    if (args.contains(QStringLiteral("--fit")) && !read.isEmpty()) {
        read.first()->setSingleSelected(true);
        for (Work *w : read.mid(1))
            w->setMultiSelected(true);
        LcfSettings settings = viewer.fitSetup.settings();
        const int k = int(args.indexOf(QStringLiteral("--components")));
        if (k >= 0 && k + 1 < args.size())
            settings.maxComponents = args.at(k + 1).toInt();
        settings.shiftPerReference = args.contains(QStringLiteral("--per-reference"));
        viewer.fitSetup.setSettings(settings);
        QTimer::singleShot(1000, &viewer, &Viewer::fitMixture);
    }
    const int pca = int(args.indexOf(QStringLiteral("--pca")));
    if (pca >= 0 && pca + 1 < args.size()) {
        const int ticked = args.at(pca + 1).toInt();
        for (int i = 0; i < read.size(); ++i)
            read.at(i)->setMultiSelected(i < ticked);
        QTimer::singleShot(1000, &viewer, &Viewer::showPca);
    }
    viewer.show();
    return app.exec();
}
