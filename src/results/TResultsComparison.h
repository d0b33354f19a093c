#pragma once

#include "results/TComparisonSummary.h"
#include "results/TLinkIndex.h"
#include "results/TResultsSeries.h"
#include "results/TSroCoverage.h"

#include <functional>

class TWatchList;

// Two collections' results compared member by member, a member being its
// link: who joined, who is gone, whose columns changed. A side is a
// collection or a status check, whose rows hold the list fields alone: then
// only those are compared. With both sides' run records an SRO is its list:
// a member is gone only from a list the newer side read to the end, new only
// in a list the older side read to the end, and a member whose row is
// missing is neither; a list on one side only is a line of «Сводка», and an
// SRO whose list carries another name is renamed, which changes no member. Without them, today's rule:
// SROs by name, members gone only from SROs the newer side holds, and
// «Сводка» says completeness is unknown.
//
// Memory holds an index of each side's links (TLinkIndex), never their rows:
// each side is read in order, and a row of the old side is read again where
// its member turns up.
class TResultsComparison {
public:
    // Opens every file. Throws TFailure when one cannot be read or is not a
    // results file of this program.
    TResultsComparison(TComparedSide oldSide, TComparedSide newSide);

    // Compares and writes the table (TChangesTable), the watched members
    // first. onRepeat hears of each row that gives way to a later row of the
    // same side with the same link. Throws TFailure, leaving no table.
    TComparisonSummary writeTable(const QString& tablePath, const TWatchList& watch,
                                  const std::function<void(const QString& path, const TRepeatedLink&)>& onRepeat);

private:
    TComparedSide m_oldSide;
    TComparedSide m_newSide;
    TResultsSeries m_old;
    TResultsSeries m_new;
};
