// What the window keeps from one run to the next: where its windows stood
// and how large they were, and the methods the user last chose. It is kept
// in an INI file of its own (windowMemoryPath()), written through QSettings
// when the window closes and read when it opens.
//
// The configuration file wins: a method whose key the configuration sets
// (ALIGNMENT, SIMILARITY, NORMALISATION, READ_COLUMNS, EDGE_NAMING,
// ALIGN_MAX_SHIFT, FIT_FROM_EV, FIT_TO_EV, FIT_MAX_COMPONENTS,
// FIT_MAX_SHIFT_EV, FIT_SUM) starts as the configuration says whatever was
// chosen last time; the others start as they were left. REMEMBER_WINDOW 0
// turns the memory off: nothing is read or written.
#pragma once

#include "workspace/workspace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

struct WindowMemory
{
    QByteArray mainGeometry;   // QWidget::saveGeometry of the main window; empty: none kept
    QByteArray viewerGeometry; // and of the viewer
    bool hasMethods = false;
    WorkspaceMethods methods; // the choices of the last run, when hasMethods
};

struct WindowMemoryReading
{
    WindowMemory memory;
    QString problem; // why a part was not taken (a damaged file); empty when all was
};

// $XDG_CONFIG_HOME/kestixXAFS/window.ini (the user's configuration folder).
QString windowMemoryPath();

// REMEMBER_WINDOW is not 0.
bool windowMemoryEnabled();

// What the file at `path` holds; a missing file holds nothing, a damaged
// part is left out and named in `problem`.
WindowMemoryReading readWindowMemory(const QString &path);

// Writes `memory` to the file at `path` (its folder made when missing);
// false with the reason in `error` when it cannot be written.
bool writeWindowMemory(const QString &path, const WindowMemory &memory, QString &error);

// The methods the window starts with: `remembered`, except for each choice
// whose configuration key `isConfigured` names, which keeps `configured`'s
// value.
WorkspaceMethods startingMethods(const WorkspaceMethods &configured, const WorkspaceMethods &remembered,
                                 const std::function<bool(const QString &key)> &isConfigured);

// The configuration keys startingMethods lets win.
QStringList configuredMethodKeys();
