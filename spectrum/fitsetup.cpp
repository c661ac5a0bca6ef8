/*
 * Holds the fit settings in use and announces real changes to them. Every change after
 * construction goes through setSettings(), which drops a value equal to the one held.
 */
#include "spectrum/fitsetup.h"

#include "spectrum/fitsettings.h"

// Numbers are compared exactly, without tolerance. A field added to LcfSettings must be added here
// too, or setSettings() would ignore a change to that field alone.
bool sameFitSettings(const LcfSettings &a, const LcfSettings &b)
{
    return a.fitFrom == b.fitFrom && a.fitTo == b.fitTo && a.gridStep == b.gridStep
        && a.maxComponents == b.maxComponents && a.sumToOne == b.sumToOne && a.maxShift == b.maxShift
        && a.shiftPerReference == b.shiftPerReference && a.minWeight == b.minWeight
        && a.significance == b.significance && a.keptFits == b.keptFits && a.errors == b.errors
        && a.bootstrapCopies == b.bootstrapCopies && a.groupReferences == b.groupReferences
        && a.calibrationShift == b.calibrationShift;
}

FitSetup::FitSetup(QObject *parent) : FitSetup(configuredFitSettings(), parent) {}

FitSetup::FitSetup(const LcfSettings &settings, QObject *parent) : QObject(parent), m_settings(settings) {}

void FitSetup::setSettings(const LcfSettings &settings)
{
    if (sameFitSettings(settings, m_settings))
        return;
    m_settings = settings;
    // Stored first, so a slot that calls settings() already gets the new value.
    emit settingsChanged(m_settings);
}

void FitSetup::restoreConfigured()
{
    setSettings(configuredFitSettings());
}
