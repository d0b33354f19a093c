#pragma once

#include <QString>
#include <QStringList>

class TWatchList;

// What the comparison at the end of a run or a status check came to.
struct TEndComparison {
    // The log's lines: the comparison's («Изменения с прошлого сбора …»)
    // and the watch list's («Наблюдение: …»); the one line saying there is
    // nothing in common to compare with; or «Ошибка: » and the reason. None
    // when a run's folder holds nothing finished to compare with (a check
    // always says why it compared nothing).
    QStringList logLines;
    // The comparison was due and could not be made: its table is missing.
    bool failed = false;
    // The changes table, when one was written.
    QString tablePath;
    // Watched organisations whose status changed or that left, a line each,
    // for the window's box.
    QStringList watchAlerts;
};

// The comparison a run makes when it finishes a collection, and a status
// check when it finishes: with the newest earlier finished collection (for a
// check, or check) in the folder that shares a list with this one, into
// changes-<old>-<new>.xlsx beside the results file, each side named by its
// last results file. The run's record must already say it ended. Never
// throws.
TEndComparison compareAtEnd(const QString& resultsPath, const TWatchList& watch);
