#include "spectrum/spectrum.h"

#include <QFile>

void Spectrum::clear()
{
    points.clear();
    resetExtents();
}

void Spectrum::addPoint(double x, double y)
{
    Extents e = extents();
    e.take(x, y, int(points.size()));
    points.append(QPointF(x, y));
    setExtents(e);
}

double Spectrum::valueAt(double x) const
{
    const qsizetype n = points.size();
    if (n == 0)
        return 0.0;
    const QPointF *pt = points.constData();
    if (n == 1)
        return pt[0].y();
    qsizetype lo;
    qsizetype hi;
    if (x <= pt[0].x()) {
        lo = 0;
        hi = 1;
    } else if (x >= pt[n - 1].x()) {
        lo = n - 2;
        hi = n - 1;
    } else {
        lo = 0;
        hi = n - 1;
        qsizetype mid = hi / 2;
        while (lo < hi - 1) {
            if (x < pt[mid].x())
                hi = mid;
            else
                lo = mid;
            mid = (lo + hi) / 2;
        }
    }
    const double xp = pt[lo].x();
    const double xq = pt[hi].x();
    const double yp = pt[lo].y();
    const double yq = pt[hi].y();
    if (xp == xq)
        return (yp + yq) * 0.5;
    return (yq - yp) / (xq - xp) * (x - xp) + yp;
}

void Spectrum::smooth(int halfWidth)
{
    // A negative half-width would index outside the points.
    if (halfWidth < 0)
        halfWidth = 0;
    const qsizetype n = points.size();
    smoothed.resize(n);
    const QPointF *pt = points.constData();
    double *out = smoothed.data();
    double sum = 0.0;
    qsizetype count = 0;
    for (qsizetype i = 0; i <= halfWidth && i < n; ++i) {
        sum += pt[i].y();
        ++count;
    }
    for (qsizetype j = 0; j < n; ++j) {
        out[j] = count > 0 ? sum / double(count) : 0.0;
        const qsizetype drop = j - halfWidth;
        if (drop >= 0) {
            sum -= pt[drop].y();
            --count;
        }
        const qsizetype add = j + halfWidth + 1;
        if (add < n) {
            sum += pt[add].y();
            ++count;
        }
    }
}

XafsSpectrum::XafsSpectrum(const Spectrum &s)
{
    dx = s.dx;
    points = s.points;
    setExtents(s.extents());
    smoothed = s.smoothed;
    valid = false;
}

void XafsSpectrum::setEdgeWindow(double energy, double below, double above)
{
    edgeEnergy = energy;
    searchBelow = below;
    searchAbove = above;
    normalised = false;
    linesOk = false;
}

QByteArray XafsSpectrum::exportText(const QString &title) const
{
    QString text;
    text.reserve(128 + points.size() * 40);
    text += QStringLiteral("## -2407- Spectrum %1\n").arg(title);
    text += QStringLiteral("## points : %1\n").arg(points.size());
    text += QStringLiteral("##   Min  : %1 %2 %3\n").arg(minYIndex).arg(minX - dx).arg(minY);
    text += QStringLiteral("##   Max  : %1 %2 %3\n").arg(maxYIndex).arg(maxX - dx).arg(maxY);
    text += QStringLiteral("##   dx   : %1\n").arg(dx);
    text += QStringLiteral("##   x, y, shifted-y\n");
    for (const QPointF &p : points)
        text += QStringLiteral("%1\t%2\t%3\n").arg(p.x()).arg(p.y()).arg(valueAt(p.x() + dx));
    return text.toUtf8();
}

bool XafsSpectrum::save(const QString &path, const QString &title) const
{
    const QByteArray text = exportText(title);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    const bool written = file.write(text) == text.size();
    file.close();
    return written;
}
