// Data-file readers of the spectrum classes: two columns, 9809 channels,
// and the file entry points.
//
// A point whose energy or absorption is not finite is no data: the readers
// leave its line or row out, say so on the debug output, and keep the rest
// of the spectrum.
#include "spectrum/spectrum.h"

#include "comLib/textutil.h"
#include "spectrum/filetext.h"
#include "spectrum/textlines.h"

#include <QDebug>
#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The name of the file being read (for the diagnostics), while readData runs.
thread_local QString tSource;

// "Spectrum:: " and, while a named file is read, its name: every
// diagnostic says which file it is about.
QString prefix()
{
    return tSource.isEmpty() ? QStringLiteral("Spectrum:: ") : QStringLiteral("Spectrum:: %1: ").arg(tSource);
}

// Sets the name for one read and clears it again.
struct SourceScope
{
    explicit SourceScope(const QString &name) { tSource = name; }
    ~SourceScope() { tSource.clear(); }
    SourceScope(const SourceScope &) = delete;
    SourceScope &operator=(const SourceScope &) = delete;
};

// Lines or rows of one read that were left out as not finite.
struct LeftOut
{
    int count = 0;
    int first = 0; // 1-based number of the first one

    void note(int number)
    {
        if (count++ == 0)
            first = number;
    }
    void report(const char *what) const
    {
        if (count > 0)
            qDebug().noquote() << prefix() +
                    QStringLiteral("%1 %2 left out, energy or absorption not finite (first: %3)")
                        .arg(count)
                        .arg(QLatin1String(what))
                        .arg(first);
    }
};

// The first `count` items of a line as numbers, by the comment and item
// rules of the text utilities; false when the line has fewer.
bool numbersOfText(const QString &line, int count, double *values)
{
    QString rest = withoutComment(line);
    for (int k = 0; k < count; ++k) {
        QString item;
        rest = takeItem(rest, item);
        if (item.isEmpty())
            return false;
        values[k] = item.toDouble();
    }
    return true;
}

// The same on an ASCII line, whose items are scanned on its bytes as long
// as no quote comes before the end of the last item wanted or the first
// '#' (where the comment starts). A line with a quote there is left to the
// text rules.
bool numbersOfBytes(const kxtext::Bytes &line, int count, double *values)
{
    const char *p = line.begin;
    for (int k = 0; k < count; ++k) {
        const bool found = kxtext::nextNumber(p, line.end, values[k], kxtext::ItemEnd::SpaceCommentOrQuote);
        if (p < line.end && (*p == '"' || *p == '\''))
            return numbersOfText(QString::fromLatin1(line.begin, line.size()), count, values);
        if (!found)
            return false;
    }
    return true;
}

// The first two items of a line, on its bytes when it is ASCII text.
bool columnsOfLine(kxtext::LineReader &lines, double &x, double &y)
{
    double values[2];
    const bool found =
        lines.ascii() ? numbersOfBytes(lines.readBytes(), 2, values) : numbersOfText(lines.readLine(), 2, values);
    if (!found)
        return false;
    x = values[0];
    y = values[1];
    return true;
}

// The absorption of one data line's numbers as `choice` reads it.
double absorptionOf(const ColumnChoice &choice, const double *values)
{
    switch (choice.source) {
    case AbsorptionSource::Transmission:
        return std::log(values[choice.i0Column] / values[choice.signalColumn]);
    case AbsorptionSource::Fluorescence:
        return values[choice.signalColumn] / values[choice.i0Column];
    case AbsorptionSource::FirstTwo:
    case AbsorptionSource::NamedColumn:
    case AbsorptionSource::Channels9809:
        break;
    }
    return values[choice.absorptionColumn];
}

} // namespace

Q_LOGGING_CATEGORY(lcColumns, "kx.spectrum.columns", QtInfoMsg)

bool Spectrum::readColumns(const QByteArray &bytes)
{
    points.clear();
    smoothed.clear();
    resetExtents();
    dx = 0.0;

    kxtext::LineReader lines(bytes);
    points.reserve(bytes.size() / 24); // a data line takes some 20 to 40 bytes
    LeftOut leftOut;
    int lineNumber = 0;
    while (!lines.atEnd()) {
        ++lineNumber;
        double x = 0.0;
        double y = 0.0;
        if (!columnsOfLine(lines, x, y))
            continue;
        if (!isFinitePoint(x, y)) {
            leftOut.note(lineNumber);
            continue;
        }
        addPoint(x, y);
    }
    leftOut.report("lines");
    return points.size() > 1;
}

void XafsSpectrum::computeMu9809(const QList<Row9809> &rows, const QList<int> &modes)
{
    clear();
    int i0Channel = -1;
    int iChannel = -1;
    QList<int> fluo;
    for (int k = 0; k < modes.size(); ++k) {
        if (modes.at(k) == modeI0)
            i0Channel = k;
        if (modes.at(k) == modeI && iChannel < 0)
            iChannel = k;
        if (modes.at(k) == modeFluo)
            fluo.append(k);
    }
    if (i0Channel < 0)
        i0Channel = 0;

    LeftOut leftOut;
    points.reserve(rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QList<double> &v = rows.at(r).values;
        // Channel k is column k + 3; a channel beyond the row reads 0.
        const auto channel = [&v](int k) { return k + 3 < v.size() ? v.at(k + 3) : 0.0; };
        const double i0 = channel(i0Channel);
        double a = 0.0;
        if (iChannel >= 0 && iChannel + 3 < v.size()) {
            const double i = channel(iChannel);
            if (i > 0 && i0 * i > 0)
                a = std::log(i0 / i);
        }
        if (!fluo.isEmpty()) {
            double f = 0.0;
            for (int k : std::as_const(fluo))
                f += channel(k);
            if (f > 0)
                a += f / i0;
        }
        if (!isFinitePoint(rows.at(r).energy, a)) {
            leftOut.note(int(r + 1));
            continue;
        }
        addPoint(rows.at(r).energy, a);
    }
    leftOut.report("9809 rows");
}

bool XafsSpectrum::readChosenColumns(const QByteArray &bytes, const ColumnChoice &choice)
{
    points.clear();
    smoothed.clear();
    resetExtents();
    dx = 0.0;

    const int count = choice.lastColumn() + 1;
    std::vector<double> values(static_cast<size_t>(count));
    kxtext::LineReader lines(bytes);
    points.reserve(bytes.size() / 40);
    LeftOut leftOut;
    LeftOut shortLines;
    int lineNumber = 0;
    while (!lines.atEnd()) {
        ++lineNumber;
        bool found;
        if (lines.ascii()) {
            const kxtext::Bytes line = lines.readBytes();
            found = numbersOfBytes(line, count, values.data());
            // A line with fewer items than the columns read, but some, is
            // a damaged data line; one without any is no data line.
            if (!found && !numbersOfBytes(line, 1, values.data()))
                continue;
        } else {
            const QString line = lines.readLine();
            found = numbersOfText(line, count, values.data());
            if (!found && !numbersOfText(line, 1, values.data()))
                continue;
        }
        if (!found) {
            shortLines.note(lineNumber);
            continue;
        }
        const double x = values[0] * choice.energyScale;
        const double y = absorptionOf(choice, values.data());
        if (!isFinitePoint(x, y)) {
            leftOut.note(lineNumber);
            continue;
        }
        addPoint(x, y);
    }
    leftOut.report("lines");
    if (shortLines.count > 0)
        qDebug().noquote() << prefix() +
                QStringLiteral("%1 lines left out, fewer than %2 items (first: %3)")
                    .arg(shortLines.count)
                    .arg(count)
                    .arg(shortLines.first);
    return points.size() > 1;
}

bool XafsSpectrum::readByLabels(const QByteArray &bytes)
{
    const ColumnLabels labels = findColumnLabels(bytes);
    m_headerElement = labels.element;
    m_headerEdge = labels.edge;
    m_columnChoice = chooseColumns(labels);
    if (labels.origin == LabelOrigin::None)
        qCDebug(lcColumns).noquote() << prefix() + QStringLiteral("no column labels, first two columns read");
    else if (!m_columnChoice.fallbackReason.isEmpty())
        qCDebug(lcColumns).noquote() << prefix() + QStringLiteral("first two columns read:")
                                     << m_columnChoice.fallbackReason;
    else
        qCDebug(lcColumns).noquote() << prefix() + QStringLiteral("absorption read as") << m_columnChoice.description;
    if (m_columnChoice.isFirstTwo())
        return readColumns(bytes);
    return readChosenColumns(bytes, m_columnChoice);
}

void XafsSpectrum::sortDescendingEnergies()
{
    if (points.size() < 2 || !(points.first().x() > points.last().x()))
        return;
    // Reversed first, so that a scan that descends throughout keeps the
    // order of its points as a mirror; the stable sort then puts the odd
    // point that steps back where it belongs, repeated energies in the
    // reversed order.
    QList<QPointF> ascending(points.crbegin(), points.crend());
    std::stable_sort(ascending.begin(), ascending.end(),
                     [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    clear();
    for (const QPointF &p : std::as_const(ascending))
        addPoint(p.x(), p.y());
    smoothed.clear();
    qDebug().noquote() << prefix() + QStringLiteral("energies descend: read in ascending order");
}

bool XafsSpectrum::refuse(const QString &problem)
{
    m_readProblem = problem;
    qDebug().noquote() << prefix() + QStringLiteral("not read: ") + problem;
    return false;
}

bool XafsSpectrum::readData(const QByteArray &bytes, const QString &source)
{
    const SourceScope scope(source);
    m_readProblem.clear();
    const DataText text = prepareDataText(bytes);
    if (!text.problem.isEmpty())
        return refuse(text.problem);
    if (!text.notes.isEmpty())
        qDebug().noquote() << prefix() + text.notes.join(QLatin1String(", "));

    m_columnChoice = ColumnChoice();
    m_headerElement.clear();
    m_headerEdge.clear();
    Header9809 header;
    const QList<Row9809> rows = read9809(text.bytes, header);
    bool read = false;
    if (header.is9809) {
        computeMu9809(rows, header.modes);
        m_columnChoice.source = AbsorptionSource::Channels9809;
        m_columnChoice.description = QStringLiteral("9809 channels");
        read = true;
    } else {
        read = m_columnRule == ColumnRule::Labels ? readByLabels(text.bytes) : readColumns(text.bytes);
    }
    if (points.size() < kMinSpectrumPoints) {
        return refuse(points.isEmpty() ? QStringLiteral("not a table of numbers: no data lines")
                                       : QStringLiteral("too few data lines for a spectrum: %1 (at least %2)")
                                             .arg(points.size())
                                             .arg(kMinSpectrumPoints));
    }
    if (!read)
        return refuse(QStringLiteral("no spectrum read"));
    sortDescendingEnergies();
    valid = true;
    return true;
}

bool XafsSpectrum::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "XafsSpectrum:: can't open" << path;
        m_readProblem = QStringLiteral("cannot open the file");
        return false;
    }
    const QByteArray bytes = fileBytesAsText(file.readAll());
    file.close();
    return readData(bytes, path);
}
