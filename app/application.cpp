#include "app/application.h"

#include "config/config.h"
#include "config/startup.h"
#include "search/gui/searcher.h"
#include "search/gui/windowplacement.h"
#include "spectrum/gui/viewer.h"
#include "workspace/windowmemory.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QTranslator>
#include <QWindow>

#include <utility>

namespace {

// Calls `then` once, after the first expose event of `window`.
class OnFirstExpose : public QObject
{
public:
    OnFirstExpose(QWindow *window, std::function<void()> then) : window(window), then(std::move(then))
    {
        if (window)
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && event->type() == QEvent::Expose && then) {
            window->removeEventFilter(this);
            QMetaObject::invokeMethod(this, std::exchange(then, {}), Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWindow *window;
    std::function<void()> then;
};

} // namespace

int runApplication(int argc, char **argv, const std::function<void(Searcher &)> &started)
{
    config.setup(argc, argv, true, QStringLiteral("config.cfg"), {QStringLiteral("-c"), QStringLiteral("-config")});
    deriveSettings();
    const QString baseName = executableBaseName(argc > 0 ? QString::fromUtf8(argv[0]) : QString());

    QApplication app(argc, argv);
    QTranslator translator;
    const bool japanese = wantsJapanese(config, baseName);
    // Without the catalog the interface simply stays English.
    if (japanese && translator.load(QString::fromLatin1(japaneseCatalog), QCoreApplication::applicationDirPath()))
        QCoreApplication::installTranslator(&translator);
    // Qt's own texts (file dialogs, message boxes, dialog buttons) from Qt's
    // translations; without them those stay English.
    QTranslator qtTranslator;
    if (japanese && qtTranslator.load(QString::fromLatin1(qtJapaneseCatalog), qtCatalogFolder()))
        QCoreApplication::installTranslator(&qtTranslator);

    Searcher searcher(nullptr);
    // The window remembers where its windows stood and the methods chosen
    // (REMEMBER_WINDOW 0: it does not); the configuration's method keys win.
    const bool remember = windowMemoryEnabled();
    const bool remembered = remember && searcher.restoreRememberedWindow(windowMemoryPath());
    if (remember)
        QObject::connect(&searcher, &Searcher::finishing, &searcher,
                         [&searcher]() { searcher.rememberWindow(windowMemoryPath()); });
    QObject::connect(&searcher, &Searcher::finishing, &app, &QApplication::closeAllWindows);
    searcher.setInstanceName(QStringLiteral("Searcher-0"));
    // Every problem of the configuration where the user looks.
    for (const QString &line : std::as_const(startupProblems))
        emit searcher.log(QCoreApplication::translate("Application", "Configuration : %1").arg(line), Qt::red);
    searcher.show();
    searcher.viewer->show();
    // Windows placed where they were last time stay there.
    const auto place = [&searcher, remembered]() {
        if (remembered)
            return;
        if (const QScreen *screen = searcher.screen())
            placeWindows(searcher, *searcher.viewer, screen->availableGeometry(), searcher.viewerBelow());
    };
    place();
    // Window managers frame a window only once it is mapped; placed again
    // then, the frames (title bars included) fit the screen too.
    OnFirstExpose framed(searcher.viewer->windowHandle(), place);
    if (started)
        started(searcher);
    return app.exec();
}
