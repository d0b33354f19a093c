#pragma once

#include "results/ResultsColumns.h"
#include "results/TTableWorkbook.h"

struct TComparisonSummary;

// The workbook a comparison of two collections writes: the sheets
// «Наблюдение», «Новые», «Выбыли», «Изменения» and «Сводка», in that order.
// Rows are added as they are found; «Наблюдение» and «Сводка» are written
// at close(), and nothing reaches the file before it.
class TChangesTable {
public:
    // Throws TFailure.
    explicit TChangesTable(const QString& path);

    // Each throws TFailure.
    void addNew(const TResultsRow& row);
    void addGone(const TResultsRow& row);
    // One line per changed column: the member as the newer side has it.
    void addChange(const TResultsRow& member, int column, const QString& oldValue);

    // Writes «Наблюдение» and «Сводка», then the file. Throws TFailure,
    // leaving an earlier file of that name as it was.
    void close(const TComparisonSummary& summary);

private:
    void writeWatched(const TComparisonSummary& summary);
    void writeSummary(const TComparisonSummary& summary);

    TTableWorkbook m_workbook;
    TTableSheet& m_watched;
    TTableSheet& m_new;
    TTableSheet& m_gone;
    TTableSheet& m_changes;
    TTableSheet& m_summary;
};
