#pragma once

#include "collections/TRunRecord.h"
#include "results/TSroCoverage.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// A collection («сбор»): a run, or a run and the runs that continued it,
// known by the last run's record, which names the earlier results files.
// Finished when its last run ended without a stop; complete when finished
// with every list read to the end and no member's row missing.
class TCollection {
public:
    // The collection whose last run wrote this record. The earlier runs'
    // records are read beside their results files; one that cannot be read
    // leaves its run's lists as not read to the end, and says so in notes().
    static TCollection endingWith(const TRunRecord& last);

    const TRunRecord& last() const { return m_runs.back(); }
    // A status check stands alone: a collection of its one run.
    TResultsKind kind() const { return last().kind; }
    const QString& folder() const { return m_folder; }
    // Oldest first; the last is the last run's.
    QStringList resultsNames() const;
    QStringList resultsPaths() const;
    QStringList addressSet() const { return last().addressSet(); }
    bool finished() const;

    // Reads the results files: their rows, and which of the members found
    // missing have a row since. Throws TFailure when a file cannot be read.
    void readResults();
    // After readResults():
    int rows() const { return m_rows; }
    bool complete() const;
    // The addresses whose lists were not read to the end, in the run's order.
    QStringList listsNotRead() const;
    int missingCount() const;
    // The addresses read to the end with no member missing: a continuation
    // passes them over.
    QStringList listsDone() const;
    TSroCoverage coverage() const;
    // What it holds, for the question whether to continue it: the file, the
    // rows and what is missing.
    QString description() const;

    const QStringList& notes() const { return m_notes; }

private:
    struct TList {
        QString address;
        QStringList sroNames;
        bool readToEnd = false;
        QStringList missingLinks;
    };

    QString m_folder;
    std::vector<TRunRecord> m_runs;
    std::vector<TList> m_lists;
    QStringList m_notes;
    int m_rows = 0;
};

namespace CollectionFolder {
// The records of the runs in the folder that no later run continued: one a
// collection. A record that cannot be read is left out and named in problems.
std::vector<TRunRecord> lastRuns(const QString& folder, QStringList* problems = nullptr);

// The newest collection (by when its last run was last heard of) over the
// same set of addresses whose last results file is still there, finished or
// not: the one a start may continue. Status checks are no collections here.
std::optional<TCollection> newestOver(const QString& folder, const QStringList& addressSet);

// What a comparison at a run's end may take as the one before: finished
// collections only (a run), or finished status checks too (a check).
enum class TEarlier { Collections, CollectionsAndChecks };
// The newest finished one of those, whose last results file is still there,
// that shares at least one address with the set, leaving out excludedName:
// lists come and go between two months, the lists in common still compare.
std::optional<TCollection> newestSharing(const QString& folder, const QStringList& addressSet, TEarlier earlier,
                                         const QString& excludedName);
// Whether the folder holds any finished one of those but excludedName.
bool holdsFinished(const QString& folder, TEarlier earlier, const QString& excludedName);
}  // namespace CollectionFolder
