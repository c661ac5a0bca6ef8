// kestix-xafs: runs one command of the command table (cli/commands.cpp) and
// ends with its exit status, or with 1 when standard output could not be
// written.
#include "cli/commands.h"

#ifdef KX_CLI_PAINTS
#include <QGuiApplication>
#endif
#include <QCoreApplication>
#include <QIODevice>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Standard output as a device that writes every byte or keeps the error
// of the first write that failed (a full disk, a closed descriptor, a
// closed pipe when SIGPIPE is ignored); later writes then fail at once.
class StandardOutput : public QIODevice
{
public:
    StandardOutput() { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

    int failure = 0; // errno of the first failed write; 0: none

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        if (failure != 0)
            return -1;
        qint64 done = 0;
        while (done < size) {
            const ssize_t n = ::write(STDOUT_FILENO, data + done, size_t(size - done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                failure = errno;
                return -1;
            }
            done += n;
        }
        return done;
    }
};

StandardOutput &standardOutput()
{
    static StandardOutput device;
    return device;
}

// A descriptor 0, 1 or 2 that the caller closed (cmd >&-) is opened on
// /dev/null, so that no file the command opens takes its number and
// receives what was meant for the terminal. Standard output keeps its
// failure: what is written to it fails as "Bad file descriptor".
void guardStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
        if (fd == STDOUT_FILENO)
            standardOutput().failure = EBADF;
    }
}

// The command's words, before the application exists.
QStringList wordsAfter(int argc, char **argv)
{
    QStringList words;
    for (int i = 2; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    return words;
}

// kestix-xafs --generate WHAT.
int generate(const QStringList &args)
{
    const QString what = args.value(1);
    if (args.size() == 2 && what == QLatin1String("man"))
        out() << manualPage();
    else if (args.size() == 2 && what == QLatin1String("complete-bash"))
        out() << bashCompletion();
    else if (args.size() == 2 && what == QLatin1String("complete-zsh"))
        out() << zshCompletion();
    else {
        err() << "kestix-xafs: --generate needs one of man, complete-bash, complete-zsh\n"
              << "Try 'kestix-xafs --help'.\n";
        return kExitUsage;
    }
    return kExitDone;
}

int runWords(const QStringList &args)
{
    if (args.isEmpty()) {
        err() << overviewHelp();
        return kExitUsage;
    }
    const QString &first = args.first();
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        out() << overviewHelp();
        return kExitDone;
    }
    if (first == QLatin1String("--version")) {
        out() << "kestix-xafs " << KX_VERSION << "\n";
        return kExitDone;
    }
    if (first == QLatin1String("--generate"))
        return generate(args);
    if (const CommandEntry *command = findCommand(first))
        return command->run(args.mid(1));
    err() << "kestix-xafs: unknown command '" << tsvField(first) << "'\n"
          << "Try 'kestix-xafs --help'.\n";
    return kExitUsage;
}

} // namespace

QTextStream &out()
{
    static QTextStream s(&standardOutput());
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

int main(int argc, char **argv)
{
#ifdef SIGXFSZ
    // A file over the size limit (ulimit -f) is a failed write that is
    // reported, not a signal that ends the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    guardStandardDescriptors();
    // Library notes (the offscreen platform's "XDG_RUNTIME_DIR not set", a
    // reader's debug lines) reach standard error only with --verbose.
    installDiagnosticsHandler();
    // A command that paints needs a GUI application (not for its help), but
    // never a display: it draws into files, on the offscreen platform unless
    // one is named.
    const CommandEntry *named = argc > 1 ? findCommand(QString::fromLocal8Bit(argv[1])) : nullptr;
    const bool gui = named && named->needsGui && !asksForHelp(named->syntax(), wordsAfter(argc, argv));
#ifdef KX_CLI_PAINTS
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(gui ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
#else
    Q_UNUSED(gui)
    std::unique_ptr<QCoreApplication> app(new QCoreApplication(argc, argv));
#endif
    QCoreApplication::setApplicationName(QStringLiteral("kestix-xafs"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KX_VERSION));

    int rc = runWords(QCoreApplication::arguments().mid(1));
    out().flush();
    if (const int failure = standardOutput().failure; failure != 0) {
        err() << "kestix-xafs: write error: " << systemErrorText(failure) << "\n";
        if (rc == kExitDone)
            rc = kExitFailed;
    }
    err().flush();
    return rc;
}
