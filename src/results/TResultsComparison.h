#pragma once

#include "results/TComparisonSummary.h"
#include "results/TLinkIndex.h"
#include "results/TResultsReader.h"

#include <functional>

// Two results files of this program compared member by member, a member being
// its link: who joined, who is gone, whose columns changed. Memory holds an
// index of each file's links (TLinkIndex), never their rows: each file is read
// in order, and a row of the old file is read again where its member turns up.
class TResultsComparison {
public:
    // Opens both files. Throws TFailure when either cannot be read or is not a
    // results file of this program.
    TResultsComparison(const QString& oldPath, const QString& newPath);

    // Compares and writes the table (TChangesTable). onRepeat hears of each
    // row that gives way to a later row of the same file with the same link.
    // Throws TFailure, leaving no table.
    TComparisonSummary writeTable(const QString& tablePath,
                                  const std::function<void(const QString& path, const TRepeatedLink&)>& onRepeat);

private:
    QString m_oldPath;
    QString m_newPath;
    TResultsReader m_old;
    TResultsReader m_new;
};
