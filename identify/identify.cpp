/*
 * Takes a sample through normalising, a joint alignment and comparison with the references on one
 * energy grid, and a linear combination fit of the best ranked. A stage that cannot go on returns
 * early, and the status says why. Ranking positions index the caller's reference list, while the
 * fit works on a shorter list built from them, so its indices need the stored positions to lead
 * back to a reference.
 */
#include "identify/identify.h"

#include "spectrum/compare.h"

#include <algorithm>

IdentifySettings::IdentifySettings()
{
    ranking.align = true;
    ranking.alignMethod = AlignMethod::Derivative;
    ranking.metric = SimilarityMetric::Pearson;
}

namespace {

IdentifyResult::Status statusOf(SpectrumComparison::Status status)
{
    switch (status) {
    case SpectrumComparison::Ranked:
        return IdentifyResult::Status::Identified;
    case SpectrumComparison::TargetNotNormalised:
        return IdentifyResult::Status::SampleNotNormalised;
    case SpectrumComparison::TargetNormAbnormal:
    case SpectrumComparison::TargetOutsideWindow:
        return IdentifyResult::Status::SampleOutsideWindow;
    }
    // Any comparison status not named above ends here, so a newly added one would be reported as
    // NoReferences.
    return IdentifyResult::Status::NoReferences;
}

} // namespace

IdentifyResult identifySample(XafsSpectrum &sample, const QList<XafsSpectrum *> &references, double edgeEv,
                              const IdentifySettings &settings, const LcfControl &fitControl)
{
    IdentifyResult result;
    result.edgeEv = edgeEv;
    if (!sample.normalise()) {
        result.status = IdentifyResult::Status::SampleNotNormalised;
        return result;
    }
    // The status is still its default, NoReferences.
    if (references.isEmpty())
        return result;

    // The sample goes last, so that positions in the comparison are those of
    // the references.
    QList<XafsSpectrum *> shown = references;
    shown.append(&sample);
    const QList<double> grid = comparisonGrid(edgeEv, settings.beforeEv, settings.afterEv);
    // The target index is the sample's place at the end: with 3 references it is 3.
    result.comparison = alignAndCompare(shown, int(references.size()), settings.ranking, grid);
    result.status = statusOf(result.comparison.status);
    if (result.status != IdentifyResult::Status::Identified)
        return result;
    if (result.comparison.ranking.isEmpty()) {
        result.status = IdentifyResult::Status::NoReferences;
        return result;
    }

    // A top of 5 with 3 ranked gives 3; a negative top gives 0, which skips the fit but leaves the
    // status Identified.
    const int top = std::max(0, std::min<int>(settings.top, int(result.comparison.ranking.size())));
    QList<XafsSpectrum *> library;
    for (int i = 0; i < top; ++i) {
        const int position = result.comparison.ranking.at(i).position;
        // Filled even when no fit is asked for; entry i belongs to library entry i.
        result.fitted.append(position);
        library.append(references.at(position));
    }
    if (!settings.fit || library.isEmpty())
        return result;
    LcfSettings fitSettings = settings.fitSettings;
    // The clamp needs an upper bound of at least 1, which the empty-library return above ensures.
    fitSettings.maxComponents = std::clamp(fitSettings.maxComponents, 1, int(library.size()));
    result.fit = fitLibrary(sample, library, edgeEv, fitSettings, fitControl);
    result.fitRan = true;
    return result;
}

QString identifyMethodsText(const IdentifySettings &settings)
{
    QString alignment = QStringLiteral("no alignment");
    if (settings.ranking.align)
        alignment = settings.ranking.alignMethod == AlignMethod::Derivative ? QStringLiteral("derivative alignment")
                                                                            : QStringLiteral("first-peak alignment");
    const QString similarity = settings.ranking.metric == SimilarityMetric::Pearson
        ? QStringLiteral("centred similarity")
        : QStringLiteral("angle similarity");
    return alignment + QStringLiteral(", ") + similarity;
}
