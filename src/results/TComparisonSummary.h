#pragma once

#include "results/ResultsColumns.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

// What a comparison of two collections found, for one SRO or all of them.
struct TChangeCounts {
    // Members on each side, a repeated link counted once.
    int oldMembers = 0;
    int newMembers = 0;
    int added = 0;
    int gone = 0;
    // Members with a field of their own changed; of them, those whose status
    // changed. A renamed SRO changes no member's own field.
    int changed = 0;
    int statusChanged = 0;
    // Members on one side only that count neither as new nor as gone: their
    // list was not read whole on the other side, is on one side only, or
    // their row is missing.
    int notJudged = 0;
    // Whether members gone were looked for in this SRO at all.
    bool goneJudged = false;

    TChangeCounts& operator+=(const TChangeCounts& other);
};

// How the texts name a side: a collection («сбор») or a status check
// («проверка»), the earlier one or this one.
struct TSideNames {
    // «прошлый сбор», «эта проверка».
    QString name;
    // «в прошлом сборе», «в этой проверке».
    QString in;
    // «прошлого сбора», «этой проверки».
    QString of;

    static TSideNames forSide(TResultsKind kind, bool earlier);
};

// An SRO whose list is on both sides under another name.
struct TRename {
    QString list;
    QString oldName;
    QString newName;
};

// A watched member as the comparison found it.
struct TWatchedMember {
    // The entry of watch.txt it answers to.
    int entry = 0;
    // The member as the newer side has it, or the older one when it is gone.
    TResultsRow row;
    // «без изменений», «выбыла», «новая», the changed fields, or why it was
    // not compared.
    QString change;
    // Its status changed or it is gone: what the window tells in a box.
    bool alert = false;
    bool changed = false;
};

struct TComparisonSummary {
    // The last file of each side, and each side's files, oldest first.
    QString oldPath;
    QString newPath;
    QStringList oldPaths;
    QStringList newPaths;
    TSideNames oldNames;
    TSideNames newNames;
    // By SRO: with the runs' records an SRO is its list's address, else the
    // SRO column's text. Ordered by the key; titles() gives the name shown.
    std::map<QString, TChangeCounts> bySro;
    // The name each SRO is shown by, the newer side's first.
    std::map<QString, QString> titles;
    // Why members of an SRO were neither new nor gone.
    std::map<QString, QStringList> reasons;
    TChangeCounts total;
    // With the runs' records: the newer side's lists, and those the older
    // side has too.
    bool byList = false;
    int lists = 0;
    int listsCompared = 0;
    std::vector<TRename> renames;
    // Rows that gave way to a later row with the same link.
    int oldRepeats = 0;
    int newRepeats = 0;
    // Lines that are not whole rows.
    int oldLinesPassedOver = 0;
    int newLinesPassedOver = 0;
    // What the reader of «Сводка» must know beyond the counts: lines passed
    // over, repeats, renames, a completeness that is not known.
    QStringList notes;
    // The watch list's entries and what was found for them, in its order.
    QStringList watchEntries;
    std::vector<TWatchedMember> watched;
};

// «Наблюдение: изменения у K из N — …», the watched organisations that
// changed, joined or left named, for the log.
QString watchedLine(const TComparisonSummary& summary);
// The watched organisations whose status changed or that left, a line each.
QStringList watchAlerts(const TComparisonSummary& summary);
