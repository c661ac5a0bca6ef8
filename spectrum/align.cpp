#include "spectrum/align.h"

int firstPeakIndex(const QList<double> &s, double threshold)
{
    const qsizetype n = s.size();
    const double *v = s.constData();
    for (qsizetype j = 0; j + 1 < n; ++j)
        if (v[j] > threshold && v[j] >= v[j + 1])
            return int(j);
    return -1;
}

QString shiftText(double shift)
{
    return QString::number(shift, 'g', 6);
}

PeakAlignment alignSpectra(const QList<XafsSpectrum *> &shown, double threshold)
{
    PeakAlignment result;
    result.results.reserve(shown.size());
    for (int p = 0; p < shown.size(); ++p) {
        XafsSpectrum *w = shown.at(p);
        PeakShift item;
        item.position = p;
        w->norm.dx = w->dx;
        if (!w->normalise()) {
            item.status = PeakShift::NotNormalised;
            result.results.append(item);
            continue;
        }
        w->norm.smooth(5);
        if (w->norm.smoothed.size() <= 1) {
            item.status = PeakShift::TooFewPoints;
            result.results.append(item);
            continue;
        }
        const int j = firstPeakIndex(w->norm.smoothed, threshold);
        if (j < 0) {
            item.status = PeakShift::NoPeak;
            result.results.append(item);
            continue;
        }
        item.peakEnergy = w->norm.points.at(j).x();
        if (result.reference < 0) {
            result.reference = p;
            result.referenceEnergy = item.peakEnergy;
            item.status = PeakShift::Reference;
        } else {
            item.status = PeakShift::Shifted;
            item.shift = item.peakEnergy - result.referenceEnergy;
            item.shiftText = shiftText(item.shift);
        }
        result.results.append(item);
    }
    return result;
}
