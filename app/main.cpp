// kestixXAFS: reads the command line and configuration, chooses the interface
// language, opens the main window and the viewer, and runs until the main
// window is closed.
#include "app/config.h"
#include "app/startup.h"
#include "search/searcher.h"
#include "spectrum/viewer.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char **argv)
{
    config.setup(argc, argv, true, QStringLiteral("config.cfg"), {QStringLiteral("-c"), QStringLiteral("-config")});
    deriveSettings();
    const QString baseName = executableBaseName(argc > 0 ? QString::fromUtf8(argv[0]) : QString());

    QApplication app(argc, argv);
    QTranslator translator;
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
    return app.exec();
}
