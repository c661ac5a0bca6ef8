#include "spectrum/spectrum.h"

#include <QFile>

#include <cfloat>
#include <cmath>
#include <limits>

void Spectrum::clear()
{
    points.clear();
    resetExtents();
}

void Spectrum::resetExtents()
{
    minX = DBL_MAX;
    maxX = -DBL_MAX;
    minY = DBL_MAX;
    maxY = -DBL_MAX;
    minYIndex = -1;
    maxYIndex = -1;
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

namespace {

// The running window of the smoothing: sum and count of its finite y values.
struct Window
{
    double sum = 0.0;
    qsizetype count = 0;

    void add(double y)
    {
        if (std::isfinite(y)) {
            sum += y;
            ++count;
        }
    }
    void remove(double y)
    {
        if (std::isfinite(y)) {
            sum -= y;
            --count;
        }
    }
    double mean() const { return count > 0 ? sum / double(count) : std::numeric_limits<double>::quiet_NaN(); }
};

}  // namespace

void Spectrum::smooth(int halfWidth)
{
    // A negative half-width would index outside the points.
    if (halfWidth < 0)
        halfWidth = 0;
    const qsizetype n = points.size();
    smoothed.resize(n);
    const QPointF *pt = points.constData();
    double *out = smoothed.data();
    Window window;
    for (qsizetype i = 0; i <= halfWidth && i < n; ++i)
        window.add(pt[i].y());
    for (qsizetype j = 0; j < n; ++j) {
        out[j] = window.mean();
        if (j - halfWidth >= 0)
            window.remove(pt[j - halfWidth].y());
        if (j + halfWidth + 1 < n)
            window.add(pt[j + halfWidth + 1].y());
    }
}

XafsSpectrum::XafsSpectrum(const Spectrum &s)
{
    dx = s.dx;
    points = s.points;
    minX = s.minX;
    maxX = s.maxX;
    minY = s.minY;
    maxY = s.maxY;
    minYIndex = s.minYIndex;
    maxYIndex = s.maxYIndex;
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
