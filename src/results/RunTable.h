#pragma once

#include "results/ResultsTable.h"

#include <QString>

// The table a run leaves beside its results file, as its end step reports it.
struct TRunTable {
    // "Таблица для Excel: data7.xlsx", or "Ошибка: " and the reason.
    QString logLine;
    // The table, or the results file when the table could not be written.
    QString fileToOpen;
    // Empty when the table could not be written.
    QString tablePath;
};

// Never throws: a table that cannot be written costs the table only.
TRunTable writeRunTable(const QString& resultsPath, const TRunFacts& run);
