// One sample read as the window reads a dropped file, for the commands that
// take one spectrum to search with (search --target, identify).
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include <QFileInfo>

bool readSampleSpectrum(const QString &command, const QString &path, const Methods &methods, XafsSpectrum &spectrum,
                        QString &why)
{
    applyReadMethods(methods, spectrum);
    if (path == QLatin1String("-"))
        return readStandardInput(spectrum, why);
    // A group of an Athena project: FILE.prj:NAME, or FILE.prj of one group.
    const std::vector<std::unique_ptr<SpectrumInput>> named = openInputs(command, {path});
    if (!named.empty() && named.front()->opened) {
        why = named.front()->error;
        if (why.isEmpty() && named.size() > 1)
            why = QStringLiteral("the project holds %1 groups: name one as FILE.prj:NAME").arg(named.size());
        if (!why.isEmpty())
            return false;
        spectrum = named.front()->spectrum;
        applyReadMethods(methods, spectrum);
        return true;
    }
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        why = info.exists() ? QStringLiteral("is a directory") : QStringLiteral("no such file");
        return false;
    }
    if (!spectrum.readFile(path)) {
        // In the words of every other command.
        const QString problem = fileProblem(path);
        why = !problem.isEmpty()                ? problem
            : !spectrum.readProblem().isEmpty() ? spectrum.readProblem()
                                                : QStringLiteral("no spectrum read");
        return false;
    }
    return true;
}
