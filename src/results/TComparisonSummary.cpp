/*
 * Adds up change counts, supplies the phrases that name each side, and turns the watched members
 * into texts for the log and for alerts. The two text builders walk the same watched list in its
 * order but by different flags, changed for the log line and alert for the alerts. Both name a
 * link once per call.
 */
#include "results/TComparisonSummary.h"

#include <QSet>

TChangeCounts& TChangeCounts::operator+=(const TChangeCounts& other) {
    oldMembers += other.oldMembers;
    newMembers += other.newMembers;
    added += other.added;
    gone += other.gone;
    changed += other.changed;
    statusChanged += other.statusChanged;
    notJudged += other.notJudged;
    // One judged SRO is enough for the sum to count as judged: 2 gone and judged, plus an SRO not
    // judged, gives 2 and judged.
    goneJudged = goneJudged || other.goneJudged;
    return *this;
}

TSideNames TSideNames::forSide(TResultsKind kind, bool earlier) {
    // Whole phrases are kept because the adjective changes with the noun's gender and case.
    if (kind == TResultsKind::Check)
        return earlier ? TSideNames{QStringLiteral("прошлая проверка"), QStringLiteral("в прошлой проверке"),
                                    QStringLiteral("прошлой проверки")}
                       : TSideNames{QStringLiteral("эта проверка"), QStringLiteral("в этой проверке"),
                                    QStringLiteral("этой проверки")};
    return earlier ? TSideNames{QStringLiteral("прошлый сбор"), QStringLiteral("в прошлом сборе"),
                                QStringLiteral("прошлого сбора")}
                   : TSideNames{QStringLiteral("этот сбор"), QStringLiteral("в этом сборе"),
                                QStringLiteral("этого сбора")};
}

namespace {
// Names a log line can still carry; the table has them all.
constexpr qsizetype kNamesInALine = 5;
}  // namespace

// A member several lines of watch.txt answer to (its ИНН and its link) is
// named once.
QString watchedLine(const TComparisonSummary& summary) {
    QStringList names;
    QSet<int> changedEntries;
    QSet<QString> named;
    for (const TWatchedMember& member : summary.watched) {
        if (!member.changed)
            continue;
        // Entries are counted before the check for repeats: a member that answers to two entries
        // adds two to the count but one name.
        changedEntries.insert(member.entry);
        if (!named.contains(member.row[ResultsColumns::Link])) {
            named.insert(member.row[ResultsColumns::Link]);
            names.append(QStringLiteral("%1 (%2)").arg(member.row[ResultsColumns::ShortName], member.change));
        }
    }
    const QString line =
        QStringLiteral("Наблюдение: изменения у %1 из %2").arg(changedEntries.size()).arg(summary.watchEntries.size());
    if (names.isEmpty())
        return line;
    // With seven names the first five stay and «и ещё 2» follows.
    if (const qsizetype more = names.size() - kNamesInALine; more > 0) {
        names = names.mid(0, kNamesInALine);
        names.append(QStringLiteral("и ещё %1 (см. лист «Наблюдение»)").arg(more));
    }
    return line + QStringLiteral("\u00A0— ") + names.join(QStringLiteral("; "));
}

QStringList watchAlerts(const TComparisonSummary& summary) {
    QStringList alerts;
    QSet<QString> named;
    for (const TWatchedMember& member : summary.watched) {
        // Only alerting rows mark a link as named, so a row without an alert does not hide a later
        // one with it.
        if (member.alert && !named.contains(member.row[ResultsColumns::Link])) {
            named.insert(member.row[ResultsColumns::Link]);
            alerts.append(QStringLiteral("%1, ИНН %2: %3")
                              .arg(member.row[ResultsColumns::ShortName], member.row[ResultsColumns::Inn], member.change));
        }
    }
    return alerts;
}
