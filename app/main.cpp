// kestixXAFS: reads the command line and configuration, chooses the interface
// language, opens the main window and the viewer, and runs until the main
// window is closed. --help and --version answer without a window; an
// unknown option is refused; data files named on the command line are
// opened as local works, as if dropped on the main window.
#include "app/application.h"

#include "config/startup.h"
#include "search/gui/searcher.h"

#include <QDir>
#include <QUrl>

#include <cstdio>

namespace {

// Writes `text` to `stream`; false when it could not be written.
bool print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream) == size_t(bytes.size()) &&
        std::fflush(stream) == 0;
}

int answer(const QString &text)
{
    if (print(stdout, text))
        return 0;
    print(stderr, QStringLiteral("kestixXAFS: write error\n"));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromUtf8(argv[i]);
    const ApplicationArguments a = parseApplicationArguments(words);
    switch (a.action) {
    case ApplicationArguments::Action::Help:
        return answer(applicationHelp());
    case ApplicationArguments::Action::Version:
        return answer(QStringLiteral("kestixXAFS %1\n").arg(QStringLiteral(KX_VERSION)));
    case ApplicationArguments::Action::UsageError:
        print(stderr,
              QStringLiteral("kestixXAFS: %1\n").arg(a.error) + applicationUsage() +
                  QStringLiteral("Try 'kestixXAFS --help'.\n"));
        return 2;
    case ApplicationArguments::Action::Run:
        break;
    }
    QList<QUrl> files;
    for (const QString &file : a.files)
        files << QUrl::fromLocalFile(QDir::current().absoluteFilePath(file));
    return runApplication(argc, argv, [files](Searcher &searcher) {
        if (!files.isEmpty())
            searcher.dropped(files);
    });
}
