#pragma once

#include "results/ResultsColumns.h"
#include "results/TWatchList.h"

#include <QString>
#include <memory>
#include <optional>

class TResultsFile;
class TRunContext;
class TRunRecorder;
class TSkipList;
struct TRunFacts;

// The files one run works with: what it leaves out (skip.txt, and the
// collection it continues), its results file and its record beside it.
struct TRunFiles {
    std::unique_ptr<TSkipList> skipList;
    std::unique_ptr<TResultsFile> resultsFile;
    QString resultsName;
    std::unique_ptr<TRunRecorder> recorder;
    // watch.txt of the program folder, for the comparison at the end.
    TWatchList watch;

    TRunFiles();
    TRunFiles(TRunFiles&&) noexcept;
    ~TRunFiles();

    // Reads the skip list and the watch list, removes tables a close left
    // unfinished, creates the results file (data<tick>.csv, or the next free
    // number: a file is never written over) and the record, and says so in
    // the log. Nothing when the run cannot start: the reason is logged. The
    // facts learn the earlier files of a collection continued. A status
    // check's file is check<tick>.csv; a check leaves nothing out and
    // continues nothing.
    static std::optional<TRunFiles> prepare(TRunContext& context, TRunFacts& facts, TResultsKind kind);
};
