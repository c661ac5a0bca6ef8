// The settings a fit starts from, taken from the user's configuration. The
// window reads them (and lets them be changed for a fit); their defaults
// are those of kestix-xafs lcf:
//
//   FIT_FROM_EV         -20   eV from the edge energy, start of the fit range
//   FIT_TO_EV            80   eV from the edge energy, end of the fit range
//   FIT_MAX_COMPONENTS    3   references per combination, 1 to 6
//   FIT_MAX_SHIFT_EV      3   bound on the common energy shift, 0 to 100 eV (0: none)
//   FIT_SUM             one   one: the weights sum to 1; free: any sum
//
// A value that is not one of these keeps the default and says so on the
// debug output (as every other configuration diagnostic does); so does a
// range whose end is not above its start (both ends keep the defaults).
#pragma once

#include "spectrum/lcf.h"

#include <QString>
#include <QStringList>

struct ConfiguredFit
{
    LcfSettings settings;
    QStringList problems; // one line per key whose value was refused
};

// The settings the values of the five keys give (empty: the default).
ConfiguredFit fitSettingsFrom(const QString &fromEv, const QString &toEv, const QString &maxComponents,
                              const QString &maxShiftEv, const QString &sum);

// The settings of the program-wide configuration.
LcfSettings configuredFitSettings();
