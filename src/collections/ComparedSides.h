#pragma once

#include "results/TSroCoverage.h"

#include <QString>

// One side of a comparison, for a results file. With its run's record beside
// it, the file stands for its whole collection (the earlier files the
// record names, oldest first), and the records say which lists were read to
// the end and which members are missing; an earlier run whose record cannot
// be read counts as having read none of its lists to the end, and «Сводка»
// says so. Without a record it can use (none, one that cannot be read, one
// written for another file) the file stands alone, with no coverage: the
// comparison then matches SROs by name, and «Сводка» says why. The run's end
// and `orvanta-cli changes` both take their sides from here. Throws
// TFailure when a results file of the collection cannot be read.
TComparedSide comparedSide(const QString& resultsPath);

// Where a comparison's table goes: changes-<old>-<new>.xlsx beside the newer
// file, each side named after its results file, so that each month's table
// has a name of its own.
QString changesTablePath(const QString& oldResultsPath, const QString& newResultsPath);
