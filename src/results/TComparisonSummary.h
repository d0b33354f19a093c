#pragma once

#include <QString>
#include <QStringList>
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
    // Members on one side only that count neither as new nor as gone: their
    // list was not read whole on the other side, or their row is missing.
    int notJudged = 0;
    // Whether members gone were looked for in this SRO at all.
    bool goneJudged = false;

    TChangeCounts& operator+=(const TChangeCounts& other);
};

struct TComparisonSummary {
    // The last file of each side, and each side's files, oldest first.
    QString oldPath;
    QString newPath;
    QStringList oldPaths;
    QStringList newPaths;
    // By SRO: with the runs' records an SRO is its list's address, else the
    // SRO column's text. Ordered by the key; titles() gives the name shown.
    std::map<QString, TChangeCounts> bySro;
    // The name each SRO is shown by, the newer side's first.
    std::map<QString, QString> titles;
    // Why members of an SRO were neither new nor gone.
    std::map<QString, QStringList> reasons;
    TChangeCounts total;
    // Rows that gave way to a later row with the same link.
    int oldRepeats = 0;
    int newRepeats = 0;
    // Lines that are not whole rows.
    int oldLinesPassedOver = 0;
    int newLinesPassedOver = 0;
    // What the reader of «Сводка» must know beyond the counts: lines passed
    // over, repeats, a completeness that is not known.
    QStringList notes;
};
