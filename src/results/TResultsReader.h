#pragma once

#include "results/ResultsColumns.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <optional>

// Reads a results file this program wrote (a collection's or a status
// check's, told by its header), row by row, taking off what the
// writer added: the enclosing quotes, the doubled quotes inside a field, the
// formula guard; Windows-1251 becomes text. Holds little more than one row
// at a time, so a whole register's file takes no more memory than its
// longest row.
//
// A row ends with CR LF, or with LF alone (a file passed through another
// tool), or with the end of the file, a lone CR there included; a line break
// inside a quoted field belongs to the field.
class TResultsReader {
public:
    // Opens the file and checks its header. Throws TFailure when the file
    // cannot be read or its header is not this program's.
    explicit TResultsReader(const QString& path);

    // The next row, or nothing at the end of the file. A line that is not a
    // whole row (one cut short by a full disk) is passed over and counted
    // once; the last row may lack its line end (the writer was ended between
    // the two). A line equal to the header is no row and no fault either:
    // two files of one collection joined into one hold one each. Throws
    // TFailure when the file cannot be read.
    std::optional<TResultsRow> next();

    // Where the row last given by next() begins in the file, for rowAt(), and
    // the number of the line it begins on, the header being line 1.
    qint64 rowPosition() const { return m_rowPosition; }
    int lineNumber() const { return m_lineNumber; }

    // The row that begins at a position rowPosition() gave, or nothing when no
    // whole row begins there. next() goes on after it; the counts stay as they
    // were. Throws TFailure when the file cannot be read.
    std::optional<TResultsRow> rowAt(qint64 position);

    TResultsKind kind() const { return m_kind; }
    // A status check's file names the list each row came from: the list of
    // the row last given by next() or rowAt(). A row of a check holds the
    // list fields in their columns, the others empty. Empty for a
    // collection's file.
    const QString& list() const { return m_list; }

    int rowsRead() const { return m_rowsRead; }
    int linesPassedOver() const { return m_linesPassedOver; }
    const QString& path() const { return m_path; }

private:
    struct TLine {
        QByteArray text;
        // False for a line that is not of a row's form, which then reaches
        // only to the next line feed.
        bool wellFormed = false;
        int lineBreaks = 0;
    };

    std::optional<TResultsRow> rowOf(QByteArrayView line);
    // The line at the cursor without its line end, the cursor moved past it;
    // nothing at the end of the file.
    std::optional<TLine> nextLine();
    // Whether the byte at this index of the buffer is there, reading more of
    // the file when needed.
    bool hasByte(qsizetype index);
    [[noreturn]] void failToRead() const;

    QString m_path;
    QFile m_file;
    QByteArray m_header;
    TResultsKind m_kind = TResultsKind::Collection;
    QString m_list;
    // The part of the file read ahead: m_buffer starts at m_bufferStart in
    // the file, and the next line at m_cursor in m_buffer.
    QByteArray m_buffer;
    qint64 m_bufferStart = 0;
    qsizetype m_cursor = 0;
    bool m_fileEnded = false;
    qint64 m_rowPosition = 0;
    int m_lineNumber = 0;
    int m_cursorLine = 1;
    int m_rowsRead = 0;
    int m_linesPassedOver = 0;
};
