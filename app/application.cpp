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

} // namespace

void placeWindows(QWidget &mainWindow, QWidget &viewer, const QRect &available)
{
    fitInto(mainWindow, available);
    // Beside the main window rather than on top of it, as far as the screen allows.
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
