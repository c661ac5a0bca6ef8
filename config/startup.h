// Start-up decisions that need no widgets: the executable's base name and the
// interface language.
#pragma once

#include <QString>

class Config;

// The file name of `argv0` without its directory and without anything from
// its first dot on ("/opt/kx/kestixXAFSe.bin" -> "kestixXAFSe").
QString executableBaseName(const QString &argv0);

// True when the interface is to be Japanese. Japanese is the default; then, in
// this order: the "lang" key, a base name of "kestixXAFS" plus 'e' or 'j', the
// "-e" switch and the "-j" switch each override what came before.
bool wantsJapanese(const Config &cfg, const QString &baseName);

// The resource name of the Japanese catalog.
extern const char *const japaneseCatalog;

// Qt's own Japanese catalog (file dialogs, message boxes, dialog buttons) and
// the folder it is read from: Qt's translations (Debian: qt6-translations-l10n).
extern const char *const qtJapaneseCatalog;
QString qtCatalogFolder();
