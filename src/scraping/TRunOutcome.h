#pragma once

#include "scraping/TListReading.h"

#include <QString>
#include <QStringList>
#include <vector>

// How a run ended, for a front end that reports it.
struct TRunOutcome {
    // Empty when the run could not start (skip.txt unreadable, no results file).
    QString resultsPath;
    // The table to open: a collection's .xlsx beside the results file, a
    // check's table of changes; empty when there is none.
    QString tablePath;
    int rowsWritten = 0;
    // The summary's count: failures not recovered (a failed page counts as
    // one), and a results file that did not close whole.
    int failures = 0;
    bool stopped = false;
    // A table the end had to write (a collection's .xlsx, the table of
    // changes) could not be written: logged as «Ошибка: …», outside the
    // summary's count, and still something left undone.
    bool tableFailed = false;
    // Each address's list as the run read it, in the order of the lines.
    std::vector<TListReading> lists;
    // Watched organisations whose status changed or that left since the
    // collection or check before, a line each.
    QStringList watchAlerts;
};
