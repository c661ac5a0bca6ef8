// Starts the whole application (offscreen) in one language case, checks the
// windows and the interface language, closes the main window and checks that
// every window closed and the event loop returned 0.
#include "app/application.h"
#include "log/gui/logarea.h"
#include "search/gui/searcher.h"
#include "spectrum/gui/viewer.h"
#include "testsupport/searcherform.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstring>

static int failures = 0;

static void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what);
        ++failures;
    }
}

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? argv[1] : "default";
    std::vector<QByteArray> words{QByteArray(argv[0])};
    QString expectSearch = QStringLiteral("検索");
    if (mode == "english") {
        words.push_back("-e");
        expectSearch = QStringLiteral("Search");
    } else if (mode == "japanese-wins") {
        QFile cfg(QStringLiteral("english.cfg"));
        if (!cfg.open(QIODevice::WriteOnly) || cfg.write("lang English\n") < 0)
            return 2;
        cfg.close();
        words.insert(words.end(), {"-c", "english.cfg", "-j"});
    }
    std::vector<char *> av;
    for (QByteArray &w : words)
        av.push_back(w.data());

    bool allClosedAtQuit = false;
    const int rc = runApplication(int(av.size()), av.data(), [&](Searcher &s) {
        check(s.isVisible(), "main window shown");
        check(s.viewer->isVisible(), "viewer shown");
        check(!s.logArea->isVisible(), "log area hidden at start");
        check(s.instanceName() == QLatin1String("Searcher-0"), "instance name");
        check(SearcherForm(s).Search->text() == expectSearch, "interface language");
        // Qt's own buttons and file dialogs in the same language.
        const bool japanese = expectSearch != QLatin1String("Search");
        check(QCoreApplication::translate("QPlatformTheme", "Cancel") ==
                  (japanese ? QStringLiteral("キャンセル") : QStringLiteral("Cancel")),
              "Qt's own texts in the interface language");
        check(QCoreApplication::translate("QFileDialog", "File &name:") ==
                  (japanese ? QStringLiteral("ファイル名(&N):") : QStringLiteral("File &name:")),
              "Qt's file dialog in the interface language");
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&s, &allClosedAtQuit] {
            allClosedAtQuit = !s.isVisible() && !s.viewer->isVisible() && !s.logArea->isVisible();
        });
        QTimer::singleShot(0, &s, [&s] {
            SearcherForm(s).ShowLog->click(); // the log window opens from its button...
            check(s.logArea->isVisible(), "Show LogS opens the log area");
            s.close(); // ...and closes with the main window
        });
    });
    check(rc == 0, "event loop exit code 0");
    check(allClosedAtQuit, "closing the main window closed every window");
    std::printf("%s: %s\n", mode.constData(), failures ? "failed" : "passed");
    return failures ? 1 : 0;
}
