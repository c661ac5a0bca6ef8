#include "app/application.h"

#include "app/config.h"
#include "app/startup.h"
#include "search/searcher.h"
#include "spectrum/gui/viewer.h"

#include <QApplication>
#include <QScreen>
#include <QTranslator>

namespace {

// Resizes `w` to fit `available` (not below its minimum size) and moves its
// frame inside, keeping its top-left corner where it fits.
void fitInto(QWidget &w, const QRect &available)
{
    const QSize frameExtra = w.frameGeometry().size() - w.geometry().size();
    const QSize room = available.size() - frameExtra;
    w.resize(w.size().boundedTo(room).expandedTo(w.minimumSize()));
    QRect frame = w.frameGeometry();
    frame.moveRight(qMin(frame.right(), available.right()));
    frame.moveBottom(qMin(frame.bottom(), available.bottom()));
    frame.moveLeft(qMax(frame.left(), available.left()));
    frame.moveTop(qMax(frame.top(), available.top()));
    w.move(frame.topLeft());
}

// The narrowest the widget's layout (or its own minimum) allows.
int minimumWidthOf(const QWidget &w)
{
    return qMax(w.minimumWidth(), w.minimumSizeHint().width());
}

} // namespace

void placeWindows(QWidget &mainWindow, QWidget &viewer, const QRect &available)
{
    fitInto(mainWindow, available);
    fitInto(viewer, available);
    // Side by side: where the two are wider than the screen, each gives up
    // width down to its layout's minimum, the main window first; when even
    // that is not enough neither is narrowed for nothing.
    const int excess = mainWindow.frameGeometry().width() + viewer.frameGeometry().width() - available.width();
    const int spare = mainWindow.width() - minimumWidthOf(mainWindow) + viewer.width() - minimumWidthOf(viewer);
    if (excess > 0 && excess <= spare) {
        const int mainSpare = mainWindow.width() - minimumWidthOf(mainWindow);
        const int mainCut = qBound(0, excess, mainSpare);
        mainWindow.resize(mainWindow.width() - mainCut, mainWindow.height());
        const int viewerCut = qBound(0, excess - mainCut, viewer.width() - minimumWidthOf(viewer));
        viewer.resize(viewer.width() - viewerCut, viewer.height());
    }
    // The pair starts far enough left for the viewer to fit beside the main window.
    const int pairWidth = mainWindow.frameGeometry().width() + viewer.frameGeometry().width();
    const QPoint mainAt = mainWindow.frameGeometry().topLeft();
    mainWindow.move(qMax(available.left(), qMin(mainAt.x(), available.right() + 1 - pairWidth)), mainAt.y());
    fitInto(mainWindow, available);
    viewer.move(mainWindow.frameGeometry().topRight() + QPoint(1, 0));
    fitInto(viewer, available);
}

int runApplication(int argc, char **argv, const std::function<void(Searcher &)> &started)
{
    config.setup(argc, argv, true, QStringLiteral("config.cfg"), {QStringLiteral("-c"), QStringLiteral("-config")});
    deriveSettings();
    const QString baseName = executableBaseName(argc > 0 ? QString::fromUtf8(argv[0]) : QString());

    QApplication app(argc, argv);
    QTranslator translator;
    // Without the catalog the interface simply stays English.
    if (wantsJapanese(config, baseName)
        && translator.load(QString::fromLatin1(japaneseCatalog), QCoreApplication::applicationDirPath()))
        QCoreApplication::installTranslator(&translator);

    Searcher searcher(nullptr);
    QObject::connect(&searcher, &Searcher::finishing, &app, &QApplication::closeAllWindows);
    searcher.instanceName = QStringLiteral("Searcher-0");
    searcher.show();
    searcher.viewer->show();
    if (const QScreen *screen = searcher.screen())
        placeWindows(searcher, *searcher.viewer, screen->availableGeometry());
    if (started)
        started(searcher);
    return app.exec();
}
