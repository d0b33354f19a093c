#pragma once

#include "results/ResultsColumns.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class QDateTime;

// Writes a run's record (TRunRecord) as the run goes: every fact is a line
// appended at once, so a run cut off leaves a record of how far it got, and
// the file grows with what happened, never with the square of it. A record
// that cannot be written costs the record only: the first failure is logged
// and later facts are dropped.
class TRunRecorder {
public:
    // Writes the record's first lines beside the results file: its name, a
    // status check's kind, the earlier files of the collection it continues,
    // the start, the addresses.
    TRunRecorder(const QString& resultsPath, const QStringList& addressLines, const QStringList& continues,
                 const QDateTime& started, std::function<void(const QString& line)> log,
                 TResultsKind kind = TResultsKind::Collection);
    ~TRunRecorder();

    // A row was written for the address's list with this SRO name. Cheap
    // when the pair was seen before: one lookup, nothing written.
    void sroSeen(const QString& address, const QString& sroName);
    // The list named a member whose row was not written (yet).
    void memberMissing(const QString& address, const QString& link);
    // The run is done with the address: readToEnd when every page answered.
    void addressFinished(const QString& address, bool readToEnd);
    void stopped();
    void ended(const QDateTime& time, int rowsWritten, int failures);

    const QString& path() const { return m_path; }

private:
    void append(const QStringList& fields);
    int indexOf(const QString& address) const;
    void fail(const QString& reason);

    QString m_path;
    QFile m_file;
    std::function<void(const QString&)> m_log;
    QHash<QString, int> m_addresses;
    QSet<QString> m_sroSeen;
    QString m_lastAddress;
    QString m_lastSroName;
    bool m_failed = false;
};
