// The words of normalize, compare, lcf and plot as their inputs: data files
// as they are, Athena projects opened up into their groups.
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "spectrum/athena.h"

#include <QFileInfo>
#include <QHash>

namespace {

// Turns command words into SpectrumInput entries, in the order of the words. splitGroupWord()
// tells a named group from other words; a plain file becomes an entry still to be read, while
// project words go through projectAt() and yield entries that already hold their spectrum. A word
// that fails becomes an entry carrying its error, so the remaining words are still handled.
const QLatin1String kGroupMark(".prj:");

// "FILE.prj:NAME" split into the project's path and the group's name; false
// when the word names no group. The first ".prj:" after which a file ends
// splits it (a label may hold ".prj:" too); when none does, the first.
bool splitGroupWord(const QString &word, QString &path, QString &name)
{
    // An existing file whose own name contains ".prj:" is taken as it is, never split.
    if (QFileInfo::exists(word))
        return false;
    const qsizetype first = word.indexOf(kGroupMark, 0, Qt::CaseInsensitive);
    if (first < 0)
        return false;
    // For "a.prj:b.prj:c" the first mark is at 1 and "a.prj" is tested; if that is no file, the
    // mark at 7 is tried with "a.prj:b.prj", which leaves "c" as the name.
    qsizetype at = first;
    while (at >= 0 && !QFileInfo(word.left(at + 4)).isFile())
        at = word.indexOf(kGroupMark, at + 1, Qt::CaseInsensitive);
    if (at < 0)
        at = first;
    path = word.left(at + 4);
    name = word.mid(at + kGroupMark.size());
    return true;
}

// The project at `path`, read once per run.
const AthenaProject &projectAt(QHash<QString, AthenaProject> &projects, const QString &path)
{
    // The key is the path as typed. Projects that failed are kept too, so their problem is not
    // looked up again.
    auto it = projects.find(path);
    if (it != projects.end())
        return *it;
    AthenaProject p;
    const QFileInfo info(path);
    if (!info.exists())
        p.problem = QStringLiteral("no such file");
    else if (info.isDir())
        p.problem = QStringLiteral("is a directory");
    else
        p = readAthenaProjectFile(path);
    // The reference points into the hash, and a later insert may move it: use it only until the
    // next call.
    return *projects.insert(path, p);
}

std::unique_ptr<SpectrumInput> fileInput(const QString &path)
{
    auto in = std::make_unique<SpectrumInput>();
    in->path = path;
    in->fileName = path == QLatin1String("-") ? QStringLiteral("stdin") : QFileInfo(path).fileName();
    return in;
}

// Marked as opened so that a caller such as readSampleSpectrum() reports the error instead of
// trying to read the path.
std::unique_ptr<SpectrumInput> failedInput(const QString &path, const QString &error)
{
    auto in = fileInput(path);
    in->opened = true;
    in->error = error;
    return in;
}

// Keeps ASCII letters, digits, dot, underscore and hyphen: "Cu foil/1" becomes "Cu_foil_1".
// Different names can give the same result.
QString safeName(const QString &name)
{
    QString safe = name;
    for (QChar &c : safe)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('.') && c != QLatin1Char('_') &&
            c != QLatin1Char('-'))
            c = QLatin1Char('_');
    return safe;
}

std::unique_ptr<SpectrumInput> groupInput(const QString &projectPath, const AthenaGroup &g)
{
    auto in = std::make_unique<SpectrumInput>();
    in->path = projectPath + QLatin1Char(':') + g.name;
    in->spectrum = g.spectrum;
    in->opened = true;
    in->fileName = QFileInfo(projectPath).fileName() + QLatin1Char('-') + safeName(g.name);
    return in;
}

} // namespace

std::vector<std::unique_ptr<SpectrumInput>> openInputs(const QString &command, const QStringList &words)
{
    QHash<QString, AthenaProject> projects;
    std::vector<std::unique_ptr<SpectrumInput>> inputs;
    for (const QString &word : words) {
        QString path;
        QString name;
        const bool named = splitGroupWord(word, path, name);
        if (!named && !isAthenaProjectName(word)) {
            inputs.push_back(fileInput(word));
            continue;
        }
        if (!named)
            path = word;
        const AthenaProject &p = projectAt(projects, path);
        if (!p.problem.isEmpty()) {
            inputs.push_back(failedInput(named ? path : word, p.problem));
            continue;
        }
        if (named) {
            // Usable groups are searched before skipped ones; a skipped group asked for by name is
            // a failure with its reason, not just a note.
            if (const AthenaGroup *g = findAthenaGroup(p, name))
                inputs.push_back(groupInput(path, *g));
            else if (const AthenaSkip *s = findAthenaSkip(p, name))
                inputs.push_back(failedInput(word, s->reason));
            else
                inputs.push_back(failedInput(word, QStringLiteral("no group named '%1' in the project").arg(name)));
            continue;
        }
        for (const AthenaSkip &s : p.skipped)
            err() << command << ": " << path << ':' << s.name << ": skipped: " << s.reason << "\n";
        // Without this entry, a project that has no usable group would vanish from the result; the
        // loop below then adds nothing.
        if (p.groups.isEmpty())
            inputs.push_back(failedInput(path,
                                         p.skipped.isEmpty() ? QStringLiteral("the project holds no groups")
                                                             : QStringLiteral("no group of the project holds mu(E)")));
        for (const AthenaGroup &g : p.groups)
            inputs.push_back(groupInput(path, g));
    }
    return inputs;
}
