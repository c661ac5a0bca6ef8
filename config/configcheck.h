// The checks of every configuration key's value, from one table of the keys
// the programs read: the value's type and range, what is used instead of a
// value that fails, and the keys that no program reads. Nothing here stops
// a program: each problem is a line naming the file, the line and the key,
// and the setting falls back as its reader does (docs/configuration.md
// lists every check).
#pragma once

#include "config/config.h"

#include <QList>
#include <QString>
#include <QStringList>

// The problems of a configuration: those met while reading its files
// (Config::readProblems), then those of every setting read from a file, in
// order.
QList<ConfigProblem> configProblems(const Config &cfg);

// The keys the configuration table knows, in upper case.
QStringList knownConfigKeys();

// Whether `url` (trailing slashes removed) is an http or https address with
// a host: what REPOSITORY_URL must be.
bool isRepositoryUrl(const QString &url);

// The shortest STALL_TIMEOUT taken, in seconds.
constexpr double kMinStallTimeoutSeconds = 1.0;
