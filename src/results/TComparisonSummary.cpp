#include "results/TComparisonSummary.h"

TChangeCounts& TChangeCounts::operator+=(const TChangeCounts& other) {
    oldMembers += other.oldMembers;
    newMembers += other.newMembers;
    added += other.added;
    gone += other.gone;
    changed += other.changed;
    statusChanged += other.statusChanged;
    notJudged += other.notJudged;
    goneJudged = goneJudged || other.goneJudged;
    return *this;
}
