// The tables of bench_lcf_recovery --cases (recovery_cases.cpp).
#pragma once

#include "spectrum/lcf.h"

#include <QString>

// Runs the noise-only, hidden and coverage tables on the cases in `dir`
// (cases.tsv, refs/, noise-only/, hidden/); 0 when every file was read.
// perCase: the coverage table's cases one by one too.
int runCaseTables(const QString &dir, const LcfSettings &settings, int copies, bool perCase);
