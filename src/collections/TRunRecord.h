#pragma once

#include "results/ResultsColumns.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What one address of a run came to.
struct TAddressRecord {
    QString address;
    // The SRO names its rows carried, in the order first seen.
    QStringList sroNames;
    // Set once the address was done with: true when every page of its list
    // was answered. Unset: the run never got to its end (stopped, cut off).
    std::optional<bool> readToEnd;
    // Links of members the list named whose rows the run could not write.
    // A later row with the link settles it (the collection folds that in).
    QStringList missingLinks;
};

// A run's record, kept beside its results file (data7.csv → data7.run.txt)
// while the run goes on, so that a later run can continue its collection
// and a comparison knows which lists were read whole. The file is UTF-8,
// one fact a line, appended as the run learns it; reading folds the lines.
// docs/run-record.md describes the lines.
struct TRunRecord {
    // The record's own path and its results file's name (no folder: both
    // live in the same folder).
    QString path;
    QString resultsName;
    // A status check's record: never continued, never a collection's part.
    TResultsKind kind = TResultsKind::Collection;
    // The results files, oldest first, of the collection this run continues.
    QStringList continues;
    QDateTime started;
    // Unset for a run cut off before its end (a crash, a full disk).
    std::optional<QDateTime> ended;
    bool stopped = false;
    int rowsWritten = 0;
    int failures = 0;
    std::vector<TAddressRecord> addresses;

    // The record of a results file: the path it would have.
    static QString pathFor(const QString& resultsPath);
    // Reads a record. Throws TFailure when the file cannot be read or is not
    // a run record; a last line cut short (the run was killed mid-write) is
    // left out.
    static TRunRecord read(const QString& path);

    // The addresses as a set: trimmed, empty ones out, sorted, no repeats.
    QStringList addressSet() const;
    // The latest of the end and, for a record without one, the file's own
    // modification time: when the run was last heard of.
    QDateTime lastHeard() const;
    const TAddressRecord* address(const QString& text) const;
};

namespace RunRecordLines {
// The first line of every record; a changed format gets a new number.
inline constexpr char kMagic[] = "orvanta run record 1";
// Field texts go on one line each: a tab, a line end or a backslash inside
// one is written as a backslash escape.
QString escape(const QString& text);
QString unescape(const QString& text);
QString timeText(const QDateTime& time);
}  // namespace RunRecordLines
