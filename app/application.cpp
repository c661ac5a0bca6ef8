#include "app/application.h"

#include "app/config.h"
#include "app/startup.h"
#include "search/searcher.h"
#include "spectrum/gui/viewer.h"

#include <QApplication>
#include <QTranslator>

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
    QObject::connect(&searcher, SIGNAL(finishing()), &app, SLOT(closeAllWindows()));
    searcher.instanceName = QStringLiteral("Searcher-0");
    searcher.show();
    // The viewer opens beside the main window rather than on top of it.
    searcher.viewer->move(searcher.frameGeometry().topRight());
    searcher.viewer->show();
    if (started)
        started(searcher);
    return app.exec();
}
