#pragma once

#include "results/ResultsColumns.h"

#include <QString>
#include <array>

class TJsonNode;

// One organisation as written to the results file: ten cleaned texts in the
// order of the file's columns.
struct MemberRecord {
    static constexpr int FieldCount = ResultsColumns::Count;

    TResultsRow fields;

    // For the run's log line: taken after Trim, before the quote replacement.
    QString logShortName;
    QString logPhone;

    // The header's column titles, in order.
    static const std::array<QString, FieldCount>& columnTitles();
};

// The fields a member list item gives, cleaned as the results file holds
// them (short name, status, ИНН, registration date), and the link; the
// other fields empty. Throws TFailure when the item has no "member_status".
TResultsRow listFieldsOf(const TJsonNode& listItem, const QString& link);

// Builds the record of one member from its member list item, the root of its
// member info response and its member page link. Throws TFailure when the item
// has no "member_status" member or "data.sro" leads nowhere in the info.
MemberRecord buildMemberRecord(const TJsonNode& listItem, const TJsonNode& memberInfo, const QString& link);
