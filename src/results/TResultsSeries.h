#pragma once

#include "results/TResultsReader.h"

#include <QStringList>
#include <memory>
#include <vector>

// The results files of one collection read as one, in order: a run and the
// runs that continued it. A position names the file and the place in it.
class TResultsSeries {
public:
    // Opens every file. Throws TFailure as TResultsReader does.
    explicit TResultsSeries(const QStringList& paths);
    ~TResultsSeries();

    std::optional<TResultsRow> next();
    qint64 rowPosition() const;
    // The line's number in its own file, the header being line 1.
    int lineNumber() const;
    // The file the row last given by next() came from.
    const QString& path() const;
    // The list of the row last given by next() or rowAt(), where the file
    // names one (a status check's; TResultsReader::list).
    const QString& list() const;
    std::optional<TResultsRow> rowAt(qint64 position);
    // The file a position given by rowPosition() lies in.
    const QString& pathAt(qint64 position) const;

    const QStringList& paths() const { return m_paths; }
    // What the files hold: a collection's rows, or a status check's list fields.
    TResultsKind kind() const;
    int rowsRead() const;
    // Per file, in the order of paths().
    std::vector<int> linesPassedOver() const;
    int linesPassedOverInAll() const;

private:
    QStringList m_paths;
    std::vector<std::unique_ptr<TResultsReader>> m_readers;
    std::size_t m_current = 0;
    // The reader of the row last given by next() or rowAt().
    std::size_t m_lastRead = 0;
};
