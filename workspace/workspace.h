// A workspace: what the main window holds at one moment, written as one JSON
// file so that a later run (or another machine) restores it: the search
// form, the works listed with everything the user set on them (energy
// shift, Show, M, S, what the comparison and the fit wrote), the local files
// (their paths, and their bytes when the user asks for them to be embedded),
// the viewer's settings and the methods chosen for normalising, aligning,
// comparing and fitting. Qt Core only: the window writes and reads it, and
// tests read it without widgets.
//
// Writing goes through the one write function (comLib/safefile.h): a file
// is replaced whole or not at all. Reading is strict: a file of another
// format or version is refused with the reason, a field of the wrong kind or
// out of its range refuses the whole file and is named by its place
// ("found[3].shiftEv: not a finite number"), and a field this version does
// not know is ignored with a note. A refused file gives no workspace, so the
// caller keeps what it holds.
//
// The file, version 1 (every field but "format" and "version" may be left
// out, and then takes the default shown in docs/window.md):
//
//   {"format": "kestixXAFS workspace", "version": 1, "program": "...",
//    "query":   {keyWord, element, edge, additional, allRequired,
//                clearOnNewSearch, maxDownloads},
//    "found":   [{id, document, element, edge, <work state>}, ...],
//    "files":   [{path, data (base64, optional)}, ...],
//    "local":   [{file (index into files), group (optional), <work state>}, ...],
//    "viewer":  {xanes, normalised, shiftBy, autoScale, onlySMSelected,
//                onlyTargetEdge, edgeEv, beforeEv, afterEv, shiftByVal,
//                edgeTh, targetEdge, display, colours, legend, legendPlace,
//                tickNumbers, xRange, yRange},
//    "methods": {readColumns, normalisation, alignment, similarity,
//                edgeNaming, alignMaxShiftEv, autoAlignPeaks, selectBy,
//                topRankLimit, simThLimit, fit: {...}}}
//
//   <work state>: shiftEv, calibrationShiftEv, show, multi, single, ranking (fresh | cleared |
//   ranked | no-data), similarityDeg, rank, rankNote, tookPart, fit
//   {weight, error, component, components, target}, normalisation {e0Ev,
//   preFromEv, preToEv, postFromEv, postToEv, edgeStep}, normalisationMode, pickedEdge
//   {element, edge}.
#pragma once

#include "comLib/safefile.h"
#include "plot/viewercontrols.h"
#include "spectrum/lcf.h"
#include "spectrum/spectrum.h"
#include "work/methods.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// The "format" value and the one version this program writes and reads.
extern const char *const kWorkspaceFormat;
constexpr int kWorkspaceVersion = 1;
// A workspace file larger than this is refused before it is parsed (its
// embedded files take a third more as base64).
constexpr qint64 kMaxWorkspaceBytes = qint64(512) << 20;
// The most works a workspace lists (found and local each): far more than the
// window lists in a day, few enough that a damaged count cannot exhaust the
// memory.
constexpr int kMaxWorkspaceWorks = 1000000;

// True when `path` names a workspace by its suffix (".kxws", any case).
bool isWorkspaceName(const QString &path);

// The search form.
struct WorkspaceQuery
{
    QString keyWord = QStringLiteral("XAFS");
    QString element = QStringLiteral("Cu");
    QString edge = QStringLiteral("K");
    QString additional;
    bool allRequired = true;      // "and": every phrase must match
    bool clearOnNewSearch = true; // a search clears the found works first
    int maxDownloads = 3;         // downloads at once, 1 to 10

    bool operator==(const WorkspaceQuery &o) const;
};

// What the last comparison wrote into a work.
enum class WorkspaceRanking {
    Fresh,   // never compared
    Cleared, // emptied before a comparison, or not ranked in it
    Ranked,  // similarityDeg and rank hold
    NoData   // shown but without data in the comparison window (rankNote says why)
};

// A work's part in the last fit.
struct WorkspaceFitShare
{
    bool active = false;
    double weight = 0.0;
    double error = 0.0; // one standard error of the weight
    int component = 0;  // from 1
    int components = 0;
    QString target; // the fitted work, as the viewer names it

    bool operator==(const WorkspaceFitShare &o) const;
};

// What the user set on a work, and what the comparison and the fit wrote.
struct WorkspaceWorkState
{
    double shiftEv = 0.0;            // the whole shift, eV
    double calibrationShiftEv = 0.0; // the part of it a calibration set, eV
    bool shown = true;
    bool multi = false;  // M
    bool single = false; // S: the target, at most one work of a workspace
    WorkspaceRanking ranking = WorkspaceRanking::Fresh;
    double similarityDeg = 0.0;
    int rank = 0; // from 1; 0: none
    QString rankNote;
    bool tookPart = false; // took part in the last comparison (the target too)
    WorkspaceFitShare fit;
    // The user's own normalisation settings of this spectrum (NaN: the method's).
    NormalisationParameters normalisation;
    // The normalisation method chosen for this spectrum alone (else the
    // reading's, the methods').
    bool hasNormalisationMode = false;
    NormalisationMode normalisationMode = NormalisationMode::Adaptive;
    // The edge picked for this work in the edge picker: atomic number (0:
    // none picked) and edge.
    int pickedElement = 0;
    QString pickedEdge;

    bool operator==(const WorkspaceWorkState &o) const;
};

// A work of the repository, as the search listed it.
struct WorkspaceFoundWork
{
    QString id;
    // Its catalog record, from which the work is listed again and its
    // download addressed; empty when the workspace names the id alone.
    QJsonObject document;
    // The element and edge it is read at (empty: none).
    QString element;
    QString edge;
    WorkspaceWorkState state;

    bool operator==(const WorkspaceFoundWork &o) const;
};

// A local file: where it was read from, and its bytes when they are
// embedded (then they are read, not the path).
struct WorkspaceFile
{
    QString path;
    bool embedded = false;
    QByteArray data;

    bool operator==(const WorkspaceFile &o) const;
};

// A local work: a file, or one group of an Athena project file.
struct WorkspaceLocalWork
{
    int file = 0;  // index into Workspace::files
    QString group; // the project group's name; empty for a plain data file
    WorkspaceWorkState state;

    bool operator==(const WorkspaceLocalWork &o) const;
};

// The viewer's settings. Enumerations are kept as the names the file uses.
struct WorkspaceRange
{
    bool automatic = true;
    double from = 0.0;
    double to = 1.0;

    bool operator==(const WorkspaceRange &o) const;
};

// The viewer's controls, and its chart look by the names the file uses.
struct WorkspaceViewer : ViewerControls
{
    QString display = QStringLiteral("normalised"); // read | normalised | derivative | difference
    QString colours = QStringLiteral("states");     // states | palette
    bool legend = true;
    QString legendPlace = QStringLiteral("best"); // best | top-left | top-right | bottom-left | bottom-right | outside
    QString tickNumbers = QStringLiteral("grouped"); // grouped | plain | locale
    WorkspaceRange xRange;
    WorkspaceRange yRange;

    bool operator==(const WorkspaceViewer &o) const;
};

// The methods chosen.
struct WorkspaceMethods
{
    Methods methods; // reading, normalisation, alignment, similarity, edge naming
    bool autoAlignPeaks = true;
    bool selectTopRanks = true; // Compare ticks M of the top ranks; false: those within simThLimit
    int topRankLimit = 5;
    double simThLimit = 0.8;
    LcfSettings fit;

    bool operator==(const WorkspaceMethods &o) const;
};

struct Workspace
{
    WorkspaceQuery query;
    QList<WorkspaceFoundWork> found;
    QList<WorkspaceFile> files;
    QList<WorkspaceLocalWork> local;
    WorkspaceViewer viewer;
    WorkspaceMethods methods;

    bool operator==(const Workspace &o) const;
    bool operator!=(const Workspace &o) const { return !(*this == o); }
};

struct WorkspaceReading
{
    bool ok = false;
    Workspace workspace; // the default workspace unless ok
    QString error;       // why the file was refused, naming the field; empty when ok
    QStringList notes;   // fields ignored (unknown to this version)
};

// The workspace as the file holds it (indented JSON, UTF-8).
QByteArray workspaceJson(const Workspace &workspace);

// Writes the workspace to `path`, replacing the file there whole or not at all.
WriteResult writeWorkspaceFile(const QString &path, const Workspace &workspace);

// Reads a workspace from the bytes of its file. A relative path of a local
// file is taken relative to `folder` (the workspace file's) when one is given.
WorkspaceReading readWorkspace(const QByteArray &json, const QString &folder = QString());

// The methods as the file's "methods" object holds them, and read back
// from one (false, with the field and reason in `error`, when it is refused).
QJsonObject workspaceMethodsJson(const WorkspaceMethods &methods);
bool readWorkspaceMethods(const QJsonObject &object, WorkspaceMethods &methods, QString &error);

// Reads the workspace file at `path` (at most kMaxWorkspaceBytes); a file
// that cannot be read is refused with the system's reason.
WorkspaceReading readWorkspaceFile(const QString &path);
