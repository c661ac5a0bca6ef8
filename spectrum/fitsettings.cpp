/*
 * Turns the five configuration texts into an LcfSettings value, starting from that type's own
 * defaults. fitSettingsFrom() does the parsing without reading the configuration or printing; it
 * gathers one line per refusal in problems. configuredFitSettings() feeds it from the program-wide
 * configuration, prints those lines and returns the settings alone.
 */
#include "spectrum/fitsettings.h"

#include "config/config.h"

#include <QDebug>

#include <cmath>

namespace {

// `value` as a number within [low, high] (whole when `whole`); the default
// kept, with a problem line, otherwise.
void numberOf(const QString &key, const QString &value, double low, double high, bool whole, double &into,
              QStringList &problems)
{
    // On entry `into` holds the default and it is overwritten only by an accepted value, so the
    // message below can name the number that stays in use. Blank text leaves it alone without a
    // problem line.
    const QString v = value.trimmed();
    if (v.isEmpty())
        return;
    bool ok = false;
    const double number = v.toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < low || number > high || (whole && number != std::floor(number))) {
        problems << QStringLiteral("%1 %2: not a%3 number from %4 to %5; %6 is used")
                        .arg(key, v, whole ? QStringLiteral(" whole") : QString())
                        .arg(low)
                        .arg(high)
                        .arg(into);
        return;
    }
    into = number;
}

} // namespace

ConfiguredFit fitSettingsFrom(const QString &fromEv, const QString &toEv, const QString &maxComponents,
                              const QString &maxShiftEv, const QString &sum)
{
    ConfiguredFit c;
    LcfSettings &s = c.settings;
    // Both ends are read into locals and stored together, since each can be valid alone and still
    // clash. With a start of 90 and no end given, 80 is not above 90, so the range stays -20 to
    // 80.
    double from = s.fitFrom;
    double to = s.fitTo;
    numberOf(QStringLiteral("FIT_FROM_EV"), fromEv, -1000, 1000, false, from, c.problems);
    numberOf(QStringLiteral("FIT_TO_EV"), toEv, -1000, 1000, false, to, c.problems);
    if (to > from) {
        s.fitFrom = from;
        s.fitTo = to;
    } else {
        c.problems << QStringLiteral("FIT_FROM_EV %1 and FIT_TO_EV %2: the end is not above the start; %3 to %4 is used")
                          .arg(from)
                          .arg(to)
                          .arg(s.fitFrom)
                          .arg(s.fitTo);
    }
    double components = s.maxComponents;
    numberOf(QStringLiteral("FIT_MAX_COMPONENTS"), maxComponents, 1, kLcfMaxComponents, true, components, c.problems);
    // The cast loses nothing: numberOf() let through whole numbers from 1 to kLcfMaxComponents, or
    // left the default.
    s.maxComponents = int(components);
    numberOf(QStringLiteral("FIT_MAX_SHIFT_EV"), maxShiftEv, 0, 100, false, s.maxShift, c.problems);
    const QString v = sum.trimmed();
    if (v.compare(QLatin1String("free"), Qt::CaseInsensitive) == 0)
        s.sumToOne = false;
    else if (!v.isEmpty() && v.compare(QLatin1String("one"), Qt::CaseInsensitive) != 0)
        c.problems << QStringLiteral("FIT_SUM %1: not one of one, free; one is used").arg(v);
    return c;
}

// Each call reads the configuration afresh and prints its problem lines again.
LcfSettings configuredFitSettings()
{
    const ConfiguredFit c = fitSettingsFrom(
        config.value(QStringLiteral("FIT_FROM_EV")), config.value(QStringLiteral("FIT_TO_EV")),
        config.value(QStringLiteral("FIT_MAX_COMPONENTS")), config.value(QStringLiteral("FIT_MAX_SHIFT_EV")),
        config.value(QStringLiteral("FIT_SUM")));
    for (const QString &line : c.problems)
        qDebug().noquote() << line;
    return c.settings;
}
