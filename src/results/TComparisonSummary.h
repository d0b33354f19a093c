#pragma once

#include <QString>
#include <map>

// What a comparison of two results files found, for one SRO or all of them.
struct TChangeCounts {
    // Members in each file, a repeated link counted once.
    int oldMembers = 0;
    int newMembers = 0;
    int added = 0;
    int gone = 0;
    // Members with any column changed; of them, those whose status changed.
    int changed = 0;
    int statusChanged = 0;

    TChangeCounts& operator+=(const TChangeCounts& other);
};

struct TComparisonSummary {
    QString oldPath;
    QString newPath;
    // By the SRO column's text, in its order; a member is counted under the
    // SRO the file gives it.
    std::map<QString, TChangeCounts> bySro;
    TChangeCounts total;
    // Rows that gave way to a later row with the same link.
    int oldRepeats = 0;
    int newRepeats = 0;
    // Lines that are not whole rows.
    int oldLinesPassedOver = 0;
    int newLinesPassedOver = 0;
};
