/*
 * Turns the text settings for reading, normalising, aligning and comparing spectra into one
 * Methods value, and words the notes on how a spectrum was normalised. methodsFrom does the
 * parsing on plain strings; configuredMethods and configuredEdgeNaming feed it from the global
 * config. A bad value does not stop the parsing: its default stays in force and a line is added to
 * the problems of the result. applyReadMethods then hands the read settings to a spectrum, and
 * normalisationNote looks at a spectrum's normalisation result.
 */
#include "work/methods.h"

#include "config/config.h"

#include <QCoreApplication>
#include <QDebug>

#include <cmath>

namespace {

// The position of `value` (ignoring case) among `names`; `fallback` for an
// empty value, and for one that names none of them (with a problem line).
int choiceOf(const QString &key, const QString &value, const QStringList &names, int fallback, QStringList &problems)
{
    const QString v = value.trimmed();
    if (v.isEmpty())
        return fallback;
    // The returned position is what callers map to an enum, so the order of the names matters.
    // `fallback` must itself be a valid position, as the problem line looks up its name.
    for (int i = 0; i < names.size(); ++i) {
        if (v.compare(names.at(i), Qt::CaseInsensitive) == 0)
            return i;
    }
    // One arg() call with all four strings fills the places in a single pass, so a "%3" typed in
    // the value is shown as it is and not replaced.
    problems << QStringLiteral("%1 %2: not one of %3; %4 is used")
                    .arg(key, v, names.join(QStringLiteral(", ")), names.at(fallback));
    return fallback;
}

} // namespace

Methods methodsFrom(const QString &readColumns, const QString &normalisation, const QString &alignment,
                    const QString &similarity, const QString &edgeNaming, const QString &alignMaxShift)
{
    Methods m;
    m.columns = choiceOf(QStringLiteral("READ_COLUMNS"), readColumns,
                         {QStringLiteral("labels"), QStringLiteral("first-two")}, 0, m.problems) == 0
        ? ColumnRule::Labels
        : ColumnRule::FirstTwo;
    // Runs parallel to the names passed to choiceOf below: "strict" is position 2 and so gives
    // Standard. Reorder or extend both together.
    const NormalisationMode modes[] = {NormalisationMode::Adaptive, NormalisationMode::ShortScanFallback,
                                       NormalisationMode::Standard};
    m.normalisation = modes[choiceOf(QStringLiteral("NORMALISATION"), normalisation,
                                     {QStringLiteral("adaptive"), QStringLiteral("fallback"), QStringLiteral("strict")},
                                     0, m.problems)];
    m.alignment = choiceOf(QStringLiteral("ALIGNMENT"), alignment,
                           {QStringLiteral("first-peak"), QStringLiteral("derivative")}, 0, m.problems) == 0
        ? AlignMethod::FirstPeak
        : AlignMethod::Derivative;
    // The spelling "centered" is accepted as well, by rewriting it before the lookup; " Centered "
    // becomes "centred", position 1, which gives Pearson.
    QString metric = similarity.trimmed();
    if (metric.compare(QLatin1String("centered"), Qt::CaseInsensitive) == 0)
        metric = QStringLiteral("centred");
    m.similarity = choiceOf(QStringLiteral("SIMILARITY"), metric, {QStringLiteral("angle"), QStringLiteral("centred")},
                            0, m.problems) == 0
        ? SimilarityMetric::Angle
        : SimilarityMetric::Pearson;
    m.naming = choiceOf(QStringLiteral("EDGE_NAMING"), edgeNaming,
                        {QStringLiteral("preferred"), QStringLiteral("lowest")}, 0, m.problems) == 0
        ? EdgeNaming::Preferred
        : EdgeNaming::Lowest;
    const QString bound = alignMaxShift.trimmed();
    if (!bound.isEmpty()) {
        bool ok = false;
        const double v = bound.toDouble(&ok);
        if (ok && std::isfinite(v) && v >= 0)
            m.alignMaxShiftEv = v;
        else
            m.problems << QStringLiteral("ALIGN_MAX_SHIFT %1: not a number of 0 eV or more; %2 is used")
                              .arg(bound)
                              .arg(kDefaultMaxShiftEv);
    }
    return m;
}

Methods configuredMethods()
{
    // A value that names no choice is reported with the configuration's
    // other problems (configProblems, naming its file and line).
    return methodsFrom(
        config.value(QStringLiteral("READ_COLUMNS"), QString()),
        config.value(QStringLiteral("NORMALISATION"), QString()), config.value(QStringLiteral("ALIGNMENT"), QString()),
        config.value(QStringLiteral("SIMILARITY"), QString()), config.value(QStringLiteral("EDGE_NAMING"), QString()),
        config.value(QStringLiteral("ALIGN_MAX_SHIFT"), QString()));
}

EdgeNaming configuredEdgeNaming()
{
    // The empty strings select the defaults silently. Only the naming is kept, so a problem line
    // for EDGE_NAMING is dropped here; configuredMethods keeps it.
    return methodsFrom(QString(), QString(), QString(), QString(),
                       config.value(QStringLiteral("EDGE_NAMING"), QString()))
        .naming;
}

void applyReadMethods(const Methods &m, XafsSpectrum &spectrum)
{
    spectrum.setColumnRule(m.columns);
    spectrum.setNormalisationMode(m.normalisation);
}

QString normalisationNote(const XafsSpectrum &spectrum)
{
    if (!spectrum.normalised)
        return QString();
    QStringList notes;
    if (spectrum.normalisationMethod() == NormalisationMethod::ShortScan)
        notes << QCoreApplication::translate(
            "Work",
            "Normalised by the short-scan method: the standard pre-edge and post-edge "
            "lines could not be fitted on this scan (too few points, or lines that run "
            "together near the edge). Set NORMALISATION strict to use the standard "
            "method only.");
    // Independent of the short-scan note: a spectrum can get both, one per line. The sides are
    // filled in after translation, so the lookup text stays constant.
    if (spectrum.isGuarded())
        notes << QCoreApplication::translate(
                     "Work",
                     "Normalised in the guarded form (%1): the pre-edge and post-edge lines come "
                     "close together away from the edge, so that side is divided by the edge "
                     "step instead of the gap between the lines.")
                     .arg(flattenedSidesName(spectrum.flattenedSides()));
    return notes.join(QLatin1Char('\n'));
}
