#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

struct TTableColumn;

// What a run knows of itself, for the table's «О сборе» sheet.
struct TRunFacts {
    QDateTime started;
    QDateTime ended;
    // The address lines of the run, blank ones left out.
    QStringList addresses;
    int rowsWritten = 0;
    int failures = 0;
    bool stopped = false;
    // The results files of the collection the run continues, oldest first:
    // the table holds their rows before the run's own.
    QStringList earlierFiles;

    // A run starting now over these address lines.
    static TRunFacts startingNow(const QStringList& addressLines);
};

struct TTableSummary {
    int rows = 0;
    // Lines of the results file that were not whole rows.
    int linesPassedOver = 0;
};

// The ten columns of a results file as table columns: the registration date
// a date, the link a link, the rest text. Every sheet of members uses them.
std::vector<TTableColumn> resultsTableColumns();

// The table beside a results file: data7.csv gives data7.xlsx.
QString tablePathFor(const QString& resultsPath);

// Writes the table of a results file, read back with TResultsReader: the
// sheet «Организации» with its rows, and «О сборе» with what is known of
// the run (a run's facts, or for a file alone its name and rows). With a
// run's facts, a table that would not hold every row the run wrote is a
// failure. Throws TFailure; an earlier table of that name is then as it was.
TTableSummary writeResultsTable(const QString& resultsPath, const QString& tablePath,
                                const std::optional<TRunFacts>& run);
