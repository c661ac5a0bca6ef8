// The fit settings the window fits with: one LcfSettings value, seeded
// from the user's configuration (configuredFitSettings), changed through
// setSettings (the fit settings panel edits it), and told to whoever shows
// or uses it by settingsChanged. Qt Core only.
#pragma once

#include "spectrum/lcf.h"

#include <QObject>

// True when every field a user sets (range, components, shift bound and
// kind, sum, library report, calibration shift, errors) and every other
// field of the two values agree.
bool sameFitSettings(const LcfSettings &a, const LcfSettings &b);

class FitSetup : public QObject
{
    Q_OBJECT

public:
    // Seeded from configuredFitSettings().
    explicit FitSetup(QObject *parent = nullptr);
    FitSetup(const LcfSettings &settings, QObject *parent = nullptr);

    const LcfSettings &settings() const { return m_settings; }
    // Emits settingsChanged when `settings` differs from the value held.
    void setSettings(const LcfSettings &settings);
    // The configured settings again.
    void restoreConfigured();

signals:
    void settingsChanged(const LcfSettings &settings);

private:
    LcfSettings m_settings;
};
