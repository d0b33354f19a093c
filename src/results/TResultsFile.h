#pragma once

#include "results/ResultsColumns.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <span>

// The results CSV: each line as resultsLineBytes() writes it, CR LF after every
// line. Every write goes straight to the operating system (no buffer in this
// process), so the rows written survive an abrupt end of the program.
class TResultsFile {
public:
    // Creates the file anew and writes the header of its kind. Throws TFailure.
    explicit TResultsFile(const QString& path, TResultsKind kind = TResultsKind::Collection);
    // The same, but never over a file that is there: null when the name is
    // taken. Throws TFailure for any other reason.
    static std::unique_ptr<TResultsFile> createNew(const QString& path,
                                                   TResultsKind kind = TResultsKind::Collection);
    ~TResultsFile();
    TResultsFile(const TResultsFile&) = delete;
    TResultsFile& operator=(const TResultsFile&) = delete;

    // Throws TFailure when the system does not take the whole row.
    void writeRow(std::span<const QString> fields);

    // Flushes to the medium and closes; safe to call more than once. Throws
    // TFailure when the system reports that the data did not reach the medium;
    // the file is closed all the same. The destructor closes without throwing.
    void close();

    const QString& path() const { return m_path; }

private:
    enum class TCreation { Replace, NewOnly };
    TResultsFile(const QString& path, TResultsKind kind, TCreation creation);
    void writeBytes(const QByteArray& bytes);

    QString m_path;
    struct THandle;
    std::unique_ptr<THandle> m_handle;
};
