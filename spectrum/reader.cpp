// Data-file readers of the spectrum classes: two columns, 9809 channels,
// and the file entry points.
//
// A point whose energy or absorption is not finite is no data: the readers
// leave its line or row out, say so on the debug output, and keep the rest
// of the spectrum.
#include "spectrum/spectrum.h"

#include "comLib/boundedinput.h"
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
    while (!lines.atEnd()) {
        const kxtext::Bytes line = lines.readBytes();
        double values[2];
        int found = 0;
        readTableLine(line, 0, 2, values, found);
        if (found < 2)
            continue;
        if (!isFinitePoint(values[0], values[1])) {
            leftOut.note(lines.lineNumber());
            continue;
        }
        addPoint(values[0], values[1]);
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

namespace {

// One pass over the lines of a table: the header (comments and a line of
// labels) up to the first data line, where the columns to read are chosen,
// then every data line read into points; lines of text are counted.
class TableRead
{
public:
    TableRead(XafsSpectrum &s, const DataText &text, bool byLabels) : s(s), text(text), byLabels(byLabels) { }

    void run()
    {
        kxtext::LineReader lines(text.bytes);
        s.points.reserve(text.bytes.size() / 24); // a data line takes some 20 to 40 bytes
        while (!lines.atEnd()) {
            const kxtext::Bytes line = lines.readBytes();
            int found = 0;
            switch (readTableLine(line, text.separator, count, values.data(), found)) {
            case LineKind::Blank:
                break;
            case LineKind::Comment:
                if (!headerDone)
                    header.comment(kxtext::LineReader::decode(line), lines.lineNumber() == 1);
                break;
            case LineKind::Text:
                ++textLines;
                if (!seenData)
                    labelLineSeen = true;
                if (!headerDone)
                    header.labelLine(labelLineText(line, text.separator));
                break;
            case LineKind::Other:
                if (!headerDone)
                    finishHeader(1);
                else if (count > 2)
                    shortLines.note(lines.lineNumber()); // a damaged data line
                break;
            case LineKind::Data:
                dataLine(line, lines.lineNumber(), found);
                break;
            }
        }
        tooLongLine = lines.lineTooLong();
        if (!headerDone)
            finishHeader(0);
    }

    ColumnLabels labels;
    ColumnChoice choice;
    int count = 2; // values read from each data line
    int dataLines = 0;
    int textLines = 0;
    bool labelLineSeen = false; // a line of text before the first data line
    int tooLongLine = 0;
    LeftOut leftOut;
    LeftOut shortLines;

private:
    void finishHeader(int dataColumns)
    {
        headerDone = true;
        if (!byLabels)
            return;
        labels = header.finish(dataColumns);
        choice = chooseColumns(labels);
        count = choice.isFirstTwo() ? 2 : choice.lastColumn() + 1;
        values.resize(size_t(count));
    }

    void dataLine(const kxtext::Bytes &line, int number, int found)
    {
        ++dataLines;
        if (!seenData) {
            seenData = true;
            if (!headerDone) {
                finishHeader(countItems(line, text.separator, kMaxColumns + 1));
                if (count > 2)
                    readTableLine(line, text.separator, count, values.data(), found);
            }
        }
        if (found < count) {
            shortLines.note(number);
            return;
        }
        const double x = values[0] * choice.energyScale;
        const double y = count > 2 ? absorptionOf(choice, values.data()) : values[1];
        if (!isFinitePoint(x, y)) {
            leftOut.note(number);
            return;
        }
        s.addPoint(x, y);
    }

    XafsSpectrum &s;
    const DataText &text;
    const bool byLabels;
    ColumnLabelScan header;
    bool headerDone = false;
    bool seenData = false;
    std::vector<double> values = std::vector<double>(2);
};

} // namespace

bool XafsSpectrum::readTable(const DataText &text)
{
    points.clear();
    smoothed.clear();
    resetExtents();
    dx = 0.0;
    const bool byLabels = m_columnRule == ColumnRule::Labels;
    TableRead table(*this, text, byLabels);
    table.run();
    if (table.tooLongLine > 0) {
        clear();
        return refuse(QStringLiteral("not a table of numbers: line %1 is longer than %2 MiB")
                          .arg(table.tooLongLine)
                          .arg(kxtext::kMaxLineBytes >> 20));
    }
    if (table.textLines > table.dataLines) {
        clear();
        return refuse(QStringLiteral("not a table of numbers: %1 lines of text, %2 of numbers")
                          .arg(table.textLines)
                          .arg(table.dataLines));
    }
    QStringList notes = text.notes;
    if (table.labelLineSeen)
        notes << QStringLiteral("header line taken as column labels");
    if (table.textLines > 0)
        notes << QStringLiteral("%1 lines of text left out").arg(table.textLines);
    if (!notes.isEmpty())
        qDebug().noquote() << prefix() + notes.join(QLatin1String(", "));
    if (byLabels) {
        m_headerElement = table.labels.element;
        m_headerEdge = table.labels.edge;
        m_columnChoice = table.choice;
        if (table.labels.origin == LabelOrigin::None)
            qCDebug(lcColumns).noquote() << prefix() + QStringLiteral("no column labels, first two columns read");
        else if (!m_columnChoice.fallbackReason.isEmpty())
            qCDebug(lcColumns).noquote() << prefix() + QStringLiteral("first two columns read:")
                                         << m_columnChoice.fallbackReason;
        else
            qCDebug(lcColumns).noquote() << prefix() + QStringLiteral("absorption read as")
                                         << m_columnChoice.description;
    }
    table.leftOut.report("lines");
    if (table.shortLines.count > 0)
        qDebug().noquote() << prefix() +
                QStringLiteral("%1 lines left out, fewer than %2 items (first: %3)")
                    .arg(table.shortLines.count)
                    .arg(table.count)
                    .arg(table.shortLines.first);
    return points.size() > 1;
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

    m_columnChoice = ColumnChoice();
    m_headerElement.clear();
    m_headerEdge.clear();
    bool read = false;
    if (text.is9809) {
        if (!text.notes.isEmpty())
            qDebug().noquote() << prefix() + text.notes.join(QLatin1String(", "));
        Header9809 header;
        int tooLong = 0;
        const QList<Row9809> rows = read9809(text.bytes, header, &tooLong);
        if (tooLong > 0)
            return refuse(QStringLiteral("not a table of numbers: line %1 is longer than %2 MiB")
                              .arg(tooLong)
                              .arg(kxtext::kMaxLineBytes >> 20));
        computeMu9809(rows, header.modes);
        m_columnChoice.source = AbsorptionSource::Channels9809;
        m_columnChoice.description = QStringLiteral("9809 channels");
        read = true;
    } else {
        read = readTable(text);
        if (!m_readProblem.isEmpty())
            return false;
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
    QByteArray bytes;
    QString why;
    if (!readFileBounded(path, kMaxDataTextBytes, bytes, why)) {
        qDebug().noquote() << "XafsSpectrum:: can't open" << path << ":" << why;
        m_readProblem = why;
        return false;
    }
    return readData(bytes, path);
}
