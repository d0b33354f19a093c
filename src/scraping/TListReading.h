#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// How a run read one address's member list: what a later run needs to know
// before it takes the list's members as the SRO's whole membership.
struct TListReading {
    // The address line, trimmed.
    QString address;
    // The organisations the list's first page said it holds, when it could be read.
    std::optional<std::int64_t> count;
    // Distinct members the list brought: written, failed or left out by skip.txt.
    int membersSeen = 0;
    // Every page was answered and the list brought as many members as it counts.
    bool readToEnd = false;
    // Members the list brought whose rows are missing: their info failed.
    QStringList missingLinks;
};
