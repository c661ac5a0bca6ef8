// Data-file readers of the spectrum classes: two columns, 9809 channels,
// and the file entry points.
#include "spectrum/spectrum.h"

#include "comLib/textutil.h"
#include "spectrum/textlines.h"

#include <QDebug>
#include <QFile>

#include <cmath>

namespace {

// One line of a two-column text by the comment and item rules.
void addColumnsLine(Spectrum &s, const QString &line)
{
    QString first;
    QString second;
    const QString rest = takeItem(withoutComment(line), first);
    takeItem(rest, second);
    if (!first.isEmpty() && !second.isEmpty())
        s.addPoint(first.toDouble(), second.toDouble());
}

}  // namespace

bool Spectrum::readColumns(const QByteArray &bytes)
{
    points.clear();
    smoothed.clear();
    resetExtents();
    dx = 0.0;

    kxtext::LineReader lines(bytes);
    if (lines.ascii()) {
        points.reserve(bytes.size() / 24 + 2);
        while (!lines.atEnd()) {
            const kxtext::Bytes line = lines.readBytes();
            // The first two items, as long as no quote comes before the end
            // of the second: the comment then starts at the first '#', and
            // nothing after the second item changes the two. With a quote
            // the line takes the general route.
            const char *const limit = lines.dataEnd();
            const char *p = line.begin;
            const char *const end = line.end;
            const char *item[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
            int found = 0;
            bool quoted = false;
            while (found < 2) {
                p = kxtext::skipSpaces(p, end, limit);
                if (p == end || *p == '#')
                    break;
                const char *b = p;
                p = kxtext::itemEnd(p, end, limit);
                if (p < end && (*p == '"' || *p == '\'')) {
                    quoted = true;
                    break;
                }
                item[found][0] = b;
                item[found][1] = p;
                ++found;
            }
            if (quoted)
                addColumnsLine(*this, QString::fromLatin1(line.begin, line.size()));
            else if (found == 2)
                addPoint(kxtext::toDouble(item[0][0], item[0][1]), kxtext::toDouble(item[1][0], item[1][1]));
        }
    } else {
        while (!lines.atEnd())
            addColumnsLine(*this, lines.readLine());
    }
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

    points.reserve(rows.size());
    for (const Row9809 &row : rows) {
        const qsizetype n = row.values.size();
        const double *v = row.values.constData();
        // Channel k is column k + 3.
        const double i0 = i0Channel < n - 3 ? v[i0Channel + 3] : 0.0;
        double a = 0.0;
        if (iChannel >= 0 && iChannel < n - 3) {
            const double i = v[iChannel + 3];
            if (i > 0 && i0 * i > 0)
                a = std::log(i0 / i);
        }
        if (!fluo.isEmpty()) {
            double f = 0.0;
            for (int k : fluo)
                f += k < n - 3 ? v[k + 3] : 0.0;
            if (f > 0)
                a += f / i0;
        }
        addPoint(row.energy, a);
    }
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
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << "XafsSpectrum:: can't open" << path;
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    return readData(bytes);
}
