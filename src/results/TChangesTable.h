#pragma once

#include "results/ResultsColumns.h"
#include "results/TTableWorkbook.h"

struct TComparisonSummary;

// The workbook a comparison of two results files writes: the sheets «Новые»,
// «Выбыли», «Изменения» and «Сводка», in that order. Rows are added as they
// are found; nothing reaches the file before close().
class TChangesTable {
public:
    // Throws TFailure.
    explicit TChangesTable(const QString& path);

    // Each throws TFailure.
    void addNew(const TResultsRow& row);
    void addGone(const TResultsRow& row);
    // One line per changed column: the member as the new file has it.
    void addChange(const TResultsRow& member, int column, const QString& oldValue);

    // Writes «Сводка», then the file. Throws TFailure, leaving an earlier
    // file of that name as it was.
    void close(const TComparisonSummary& summary);

private:
    TTableWorkbook m_workbook;
    TTableSheet& m_new;
    TTableSheet& m_gone;
    TTableSheet& m_changes;
    TTableSheet& m_summary;
};
