#pragma once

#include "results/ResultsColumns.h"

#include <QFile>
#include <QString>
#include <optional>

// Reads a results file this program wrote, row by row, taking off what the
// writer added: the enclosing quotes, the doubled quotes inside a field, the
// formula guard; Windows-1251 becomes text. Holds one line at a time, so a
// whole register's file takes no more memory than its longest line.
class TResultsReader {
public:
    // Opens the file and checks its header. Throws TFailure when the file
    // cannot be read or its header is not this program's.
    explicit TResultsReader(const QString& path);

    // The next row, or nothing at the end of the file. A line that is not a
    // whole row (one cut short by a full disk) is passed over and counted; the
    // last row may lack its line end (the writer was ended between the two).
    // Throws TFailure when the file cannot be read.
    std::optional<TResultsRow> next();

    // Where the row last given by next() begins in the file, for rowAt(), and
    // its line's number, the header being line 1.
    qint64 rowPosition() const { return m_rowPosition; }
    int lineNumber() const { return m_lineNumber; }

    // The row that begins at a position rowPosition() gave, or nothing when no
    // whole row begins there. next() goes on after it; the counts stay as they
    // were. Throws TFailure when the file cannot be read.
    std::optional<TResultsRow> rowAt(qint64 position);

    int rowsRead() const { return m_rowsRead; }
    int linesPassedOver() const { return m_linesPassedOver; }
    const QString& path() const { return m_path; }

private:
    // The next line without its CR LF; nothing at the end of the file.
    std::optional<QByteArray> nextLine();

    QString m_path;
    QFile m_file;
    qint64 m_rowPosition = 0;
    int m_lineNumber = 0;
    int m_rowsRead = 0;
    int m_linesPassedOver = 0;
};
