#pragma once

#include "results/ResultsColumns.h"

#include <QByteArray>

// One line of a results file, without its line end: the fields each enclosed
// in double quotes, guarded against running as formulas, joined by ";", in
// Windows-1251.
QByteArray resultsLineBytes(const TResultsRow& fields);

// The header line, without its line end.
QByteArray resultsHeaderLineBytes();
