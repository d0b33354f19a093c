#pragma once

#include "results/ResultsColumns.h"

#include <QByteArray>
#include <QString>
#include <span>

// One line of a results file, without its line end: the fields in
// Windows-1251, guarded against running as formulas, each enclosed in double
// quotes with a double quote inside written twice, joined by ";". What
// TResultsReader takes off, so a row it returns is written back as it was.
QByteArray resultsLineBytes(std::span<const QString> fields);

// The header line of a file of the kind, without its line end.
QByteArray resultsHeaderLineBytes(TResultsKind kind = TResultsKind::Collection);
