// Data-file readers of the spectrum classes: two columns, 9809 channels,
// and the file entry points.
//
// A point whose energy or absorption is not finite is no data: the readers
// leave its line or row out, say so on the debug output, and keep the rest
// of the spectrum.
#include "spectrum/spectrum.h"

#include "comLib/textutil.h"
#include "spectrum/textlines.h"

#include <QDebug>
#include <QFile>

#include <cmath>

namespace {

// Lines or rows of one read that were left out as not finite.
struct LeftOut
{
    int count = 0;
    int first = 0;   // 1-based number of the first one

    void note(int number)
    {
        if (count++ == 0)
            first = number;
    }
    void report(const char *what) const
    {
        if (count > 0)
            qDebug().noquote() << QStringLiteral("Spectrum:: %1 %2 left out, energy or absorption not finite (first: %3)")
                                      .arg(count)
                                      .arg(QLatin1String(what))
                                      .arg(first);
    }
};

bool isFinitePoint(double x, double y)
{
    return std::isfinite(x) && std::isfinite(y);
}

// The first two items of a line by the comment and item rules of the text
// utilities; false when the line has fewer.
bool columnsOfText(const QString &line, double &x, double &y)
{
    QString first;
    QString second;
    const QString rest = takeItem(withoutComment(line), first);
    takeItem(rest, second);
    if (first.isEmpty() || second.isEmpty())
        return false;
    x = first.toDouble();
    y = second.toDouble();
    return true;
}

// The same on an ASCII line, whose items are scanned on its bytes as long
// as no quote comes before the end of the second item or the first '#'
// (where the comment starts). A line with a quote there is left to the text
// rules.
bool columnsOfBytes(const kxtext::Bytes &line, double &x, double &y)
{
    const char *p = line.begin;
    double values[2];
    for (double &value : values) {
        const bool found = kxtext::nextNumber(p, line.end, value, kxtext::ItemEnd::SpaceCommentOrQuote);
        if (p < line.end && (*p == '"' || *p == '\''))
            return columnsOfText(QString::fromLatin1(line.begin, line.size()), x, y);
        if (!found)
            return false;
    }
    x = values[0];
    y = values[1];
    return true;
}

}  // namespace

bool Spectrum::readColumns(const QByteArray &bytes)
{
    points.clear();
    smoothed.clear();
    resetExtents();
    dx = 0.0;

    kxtext::LineReader lines(bytes);
    points.reserve(bytes.size() / 24);   // a data line takes some 20 to 40 bytes
    LeftOut leftOut;
    int lineNumber = 0;
    while (!lines.atEnd()) {
        ++lineNumber;
        double x = 0.0;
        double y = 0.0;
        const bool point = lines.ascii() ? columnsOfBytes(lines.readBytes(), x, y) : columnsOfText(lines.readLine(), x, y);
        if (!point)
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

bool XafsSpectrum::readData(const QByteArray &bytes)
{
    Header9809 header;
    const QList<Row9809> rows = read9809(bytes, header);
    if (header.is9809) {
        computeMu9809(rows, header.modes);
        valid = true;
        return true;
    }
    if (readColumns(bytes)) {
        valid = true;
        return true;
    }
    return false;
}

bool XafsSpectrum::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "XafsSpectrum:: can't open" << path;
        return false;
    }
    QByteArray bytes = file.readAll();
    file.close();
    // What reading in QIODevice::Text mode does (most files have no '\r').
    if (bytes.contains('\r'))
        bytes.removeIf([](char c) { return c == '\r'; });
    return readData(bytes);
}
