/*
 * Compares two sides of results member by member and writes the differences to a table, with
 * counts, reasons and notes in a summary. Both sides are first indexed by link; then the newer
 * side is read again and each row is looked up among the old ones, which yields new and changed
 * members and marks the old entries it meets. Old entries left unmarked are candidates for gone,
 * so that pass has to come second. Counts gather under one key per SRO, and the last steps judge
 * and total them once both passes are done.
 */
#include "results/TResultsComparison.h"

#include "platform/TFailure.h"
#include "results/TChangesTable.h"
#include "results/TWatchList.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <span>
#include <vector>

namespace {

// The status first: it is what a reader of the changes looks for. The SRO's
// name is compared where the member may have moved to another SRO.
constexpr std::array<int, ResultsColumns::Count - 1> kMemberColumns{
    ResultsColumns::Status, ResultsColumns::ShortName, ResultsColumns::Sro, ResultsColumns::Inn,
    ResultsColumns::RegistrationDate, ResultsColumns::Phone, ResultsColumns::Address, ResultsColumns::City,
    ResultsColumns::Director};
// What a status check holds of a member: its list page's fields.
constexpr std::array<int, 4> kListColumns{ResultsColumns::Status, ResultsColumns::ShortName, ResultsColumns::Inn,
                                          ResultsColumns::RegistrationDate};

// Keys of SROs whose rows carried a name no record knows: never an address.
const QString kUnknownList = QStringLiteral("\x01");

// Ends the comparison when a position or link taken from an index no longer leads to its row,
// since the index then describes a file that is different now.
[[noreturn]] void changedWhileRead(const QString& path) {
    throw TFailure(QStringLiteral("Файл результатов %1 изменился во время сравнения").arg(path));
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// With both sides' records, what keeps a member of one side from counting as
// new or gone: empty when nothing does. other is the side the member is not on.
QString whyNotJudged(const TSroCoverage& other, const TSideNames& otherNames, const TSideNames& ownNames,
                     const QString& key, const QString& link, bool otherIsNew) {
    // Asked before the list, so a member recorded as not received gets that reason even when its
    // list is also absent or cut short.
    if (other.isMissing(link))
        return otherIsNew ? QStringLiteral("строки организаций, не полученные %1, не считаются выбывшими")
                                .arg(otherNames.in)
                          : QStringLiteral("строки организаций, не полученные %1, не считаются новыми")
                                .arg(otherNames.in);
    // A key with the unknown mark is no address, so it is not looked up and counts as a list the
    // other side lacks.
    const int list = key.startsWith(kUnknownList) ? -1 : other.listAt(key);
    if (list < 0)
        return otherIsNew ? QStringLiteral("списка нет %1").arg(otherNames.in)
                          : QStringLiteral("список добавлен %1").arg(ownNames.in);
    if (!other.list(list).readToEnd)
        return otherIsNew ? QStringLiteral("%1 список прочитан не до конца: выбывшие не определены").arg(otherNames.in)
                          : QStringLiteral("%1 список прочитан не до конца: новые не определены").arg(otherNames.in);
    return {};
}

// Keeps each reason once per key, in order of arrival: 300 members of one list held back for the
// same reason leave one line.
void addReason(TComparisonSummary& summary, const QString& key, const QString& reason) {
    QStringList& reasons = summary.reasons[key];
    if (!reasons.contains(reason))
        reasons.append(reason);
}

// The three-argument arg() fills all places in one pass, so a value that itself holds «%1» stays
// as it is. A phone that was empty and is now 123 reads «title: (пусто) → 123».
QString fieldChange(int column, const QString& before, const QString& now) {
    return QStringLiteral("%1: %2 → %3")
        .arg(ResultsColumns::titles()[column], before.isEmpty() ? QStringLiteral("(пусто)") : before,
             now.isEmpty() ? QStringLiteral("(пусто)") : now);
}

}  // namespace

// The series are built from the members' paths, not the parameters', which have been moved from by
// then. This relies on the sides being declared before the series in the class.
TResultsComparison::TResultsComparison(TComparedSide oldSide, TComparedSide newSide)
    : m_oldSide(std::move(oldSide)), m_newSide(std::move(newSide)), m_old(m_oldSide.paths), m_new(m_newSide.paths) {}

TComparisonSummary TResultsComparison::writeTable(
    const QString& tablePath, const TWatchList& watch,
    const std::function<void(const QString& path, const TRepeatedLink&)>& onRepeat) {
    TComparisonSummary summary;
    summary.oldPaths = m_oldSide.paths;
    summary.newPaths = m_newSide.paths;
    // constLast() needs at least one path on each side; the last path stands for the side in the
    // summary.
    summary.oldPath = m_oldSide.paths.constLast();
    summary.newPath = m_newSide.paths.constLast();
    summary.oldNames = TSideNames::forSide(m_old.kind(), true);
    summary.newNames = TSideNames::forSide(m_new.kind(), false);
    for (const TWatchList::TEntry& entry : watch.entries())
        summary.watchEntries.append(entry.text);
    // Shared by both sides and keyed by the file of the later row, the one that replaces the
    // other. A std::map keeps the notes made from it in order of path.
    std::map<QString, int> repeatsByFile;
    TLinkIndex oldIndex(m_old, [&](const TRepeatedLink& repeat) {
        ++summary.oldRepeats;
        ++repeatsByFile[repeat.laterPath];
        onRepeat(repeat.laterPath, repeat);
    });
    TLinkIndex newIndex(m_new, [&](const TRepeatedLink& repeat) {
        ++summary.newRepeats;
        ++repeatsByFile[repeat.laterPath];
        onRepeat(repeat.laterPath, repeat);
    });
    // Taken after both indexes are built, because only then has each side been read to its end.
    summary.oldLinesPassedOver = m_old.linesPassedOverInAll();
    summary.newLinesPassedOver = m_new.linesPassedOverInAll();

    const TSroCoverage* oldCoverage = m_oldSide.coverage ? &*m_oldSide.coverage : nullptr;
    const TSroCoverage* newCoverage = m_newSide.coverage ? &*m_newSide.coverage : nullptr;
    // One side's records are not enough: its keys would be list addresses and the other's SRO
    // names, and the two would not meet in bySro.
    const bool byList = oldCoverage != nullptr && newCoverage != nullptr;
    summary.byList = byList;
    // A status check holds a member's list fields alone: only those compare.
    const bool listFieldsOnly = m_old.kind() == TResultsKind::Check || m_new.kind() == TResultsKind::Check;
    const std::span<const int> compared =
        listFieldsOnly ? std::span<const int>(kListColumns) : std::span<const int>(kMemberColumns);
    // A row of a status check names its list; a collection's row its SRO,
    // whose list the records know.
    const auto keyOf = [&](const TSroCoverage* coverage, const TResultsSeries& rows, const TResultsRow& row) {
        // The list is asked of the series, not of the row, so keyOf has to be called while rows
        // still stands at the row just read.
        const QString& list = rows.list();
        if (!list.isEmpty())
            return !byList || coverage->listAt(list) >= 0 ? list : kUnknownList + list;
        const QString& sro = row[ResultsColumns::Sro];
        if (!byList)
            return sro;
        const int index = coverage->listOf(sro);
        // Rows with different SRO names share one key when the records lead those names to the
        // same list. A name the records lack keeps a key of its own behind the mark, so it cannot
        // be taken for an address.
        return index < 0 ? kUnknownList + sro : coverage->list(index).address;
    };
    const auto notJudged = [&](const QString& key, const QString& reason) {
        ++summary.bySro[key].notJudged;
        addReason(summary, key, reason);
    };
    // What the watch list makes of a member: nothing to tell, a change, or
    // a change the window's box tells (its status, or the member gone).
    enum class TTold { Nothing, Change, Alert };
    const auto watched = [&](const TResultsRow& row, const QString& change, TTold told) {
        // A member that several watch entries match is recorded once for each of them.
        for (const int entry : watch.entriesOf(row[ResultsColumns::Link], row[ResultsColumns::Inn]))
            summary.watched.push_back({entry, row, change, told == TTold::Alert, told != TTold::Nothing});
    };
    // The SRO's name as the older side's records know its list, for a member
    // of a status check, whose rows carry none.
    const auto named = [&](TResultsRow row, const QString& key) {
        // Works on a copy, so the caller's row keeps its empty SRO for later comparisons. The
        // newer side's records are asked first and the older side's only if those give no name; of
        // several names the last is used.
        if (row[ResultsColumns::Sro].isEmpty() && byList && !key.startsWith(kUnknownList)) {
            for (const TSroCoverage* coverage : {newCoverage, oldCoverage}) {
                if (const int list = coverage->listAt(key); list >= 0 && !coverage->list(list).sroNames.isEmpty()) {
                    row[ResultsColumns::Sro] = coverage->list(list).sroNames.constLast();
                    break;
                }
            }
        }
        return row;
    };

    // A lost line could have held any link, so a single one on a side is enough to leave every
    // absence from that side undecided.
    const bool oldCut = summary.oldLinesPassedOver > 0;
    const bool newCut = summary.newLinesPassedOver > 0;

    TChangesTable table(tablePath);
    // A second reader of the same files, since building the index has already taken m_new to its
    // end.
    TResultsSeries newRows(m_newSide.paths);
    while (const std::optional<TResultsRow> row = newRows.next()) {
        const QString& link = (*row)[ResultsColumns::Link];
        const TLinkIndex::TEntry* latest = newIndex.find(link);
        if (latest == nullptr)
            changedWhileRead(newRows.path());
        if (latest->position != newRows.rowPosition())
            continue;
        const QString key = keyOf(newCoverage, newRows, *row);
        // Assignment lets the newer side's name win, the last one read if they differ; the older
        // side's names go in through try_emplace and only fill gaps.
        if (!(*row)[ResultsColumns::Sro].isEmpty())
            summary.titles[key] = (*row)[ResultsColumns::Sro];
        // This reference is used further down after other keys may have been inserted, so bySro
        // must be a container that keeps references valid on insertion.
        TChangeCounts& counts = summary.bySro[key];
        ++counts.newMembers;
        TLinkIndex::TEntry* before = oldIndex.find(link);
        std::optional<TResultsRow> oldRow;
        if (before != nullptr) {
            oldRow = m_old.rowAt(before->position);
            if (!oldRow)
                changedWhileRead(m_old.pathAt(before->position));
        }
        // The links are compared because the index matches by hash alone. If the keys agree but
        // the links differ, the member is absent from the old side, and the old entry stays
        // unmarked for the second pass.
        if (!oldRow || (*oldRow)[ResultsColumns::Link] != link) {
            // A line of the old side passed over may have been this member's.
            const QString reason =
                oldCut ? QStringLiteral("%1 есть оборванные строки: новые не определены").arg(summary.oldNames.in)
                : byList ? whyNotJudged(*oldCoverage, summary.oldNames, summary.newNames, key, link, false)
                         : QString();
            // Without records the reason is empty unless the old side has cut lines, so a member
            // of an SRO the old side never held counts as new.
            if (!reason.isEmpty()) {
                notJudged(key, reason);
                watched(named(*row, key), reason, TTold::Nothing);
                continue;
            }
            table.addNew(named(*row, key));
            ++counts.added;
            watched(named(*row, key), QStringLiteral("новая"), TTold::Change);
            continue;
        }
        // Set only once the links are known to be equal; whatever stays false is looked at again
        // as possibly gone.
        before->matched = true;
        // May differ from key when the member has moved. Going from SRO A to B, it adds to
        // oldMembers of A but to newMembers and changed of B.
        const QString oldKey = keyOf(oldCoverage, m_old, *oldRow);
        if (!(*oldRow)[ResultsColumns::Sro].isEmpty())
            summary.titles.try_emplace(oldKey, (*oldRow)[ResultsColumns::Sro]);
        ++summary.bySro[oldKey].oldMembers;
        QStringList fieldChanges;
        bool statusChanged = false;
        for (const int column : compared) {
            if ((*oldRow)[column] == (*row)[column])
                continue;
            // The same list under another name is the SRO renamed: its
            // members' own fields stay as they were.
            if (column == ResultsColumns::Sro && byList && oldKey == key && !key.startsWith(kUnknownList)) {
                // Each renamed list is noted once, with the names of the first member that shows
                // it. The continue below keeps the new name out of the table and out of the
                // member's changes.
                const auto known = std::find_if(summary.renames.begin(), summary.renames.end(),
                                                [&](const TRename& rename) { return rename.list == key; });
                if (known == summary.renames.end())
                    summary.renames.push_back({key, (*oldRow)[column], (*row)[column]});
                continue;
            }
            // One table entry per differing column, while counts.changed rises once per member:
            // three differing columns give three entries and one changed member.
            table.addChange(named(*row, key), column, (*oldRow)[column]);
            fieldChanges.append(fieldChange(column, (*oldRow)[column], (*row)[column]));
            if (column == ResultsColumns::Status) {
                ++counts.statusChanged;
                statusChanged = true;
            }
        }
        if (!fieldChanges.isEmpty())
            ++counts.changed;
        // A changed status makes an alert even when other columns changed along with it; the text
        // then lists them all.
        watched(named(*row, key),
                fieldChanges.isEmpty() ? QStringLiteral("без изменений") : fieldChanges.join(QStringLiteral("; ")),
                statusChanged            ? TTold::Alert
                : fieldChanges.isEmpty() ? TTold::Nothing
                                         : TTold::Change);
    }

    // Members gone, in the old side's order.
    std::vector<qint64> unmatched;
    oldIndex.forEach([&](const TLinkIndex::TEntry& entry) {
        if (!entry.matched)
            unmatched.push_back(entry.position);
    });
    // The index is a hash and hands out its entries in no useful order; ascending positions
    // restore the order of reading.
    std::sort(unmatched.begin(), unmatched.end());
    for (const qint64 position : unmatched) {
        const std::optional<TResultsRow> row = m_old.rowAt(position);
        if (!row)
            changedWhileRead(m_old.pathAt(position));
        const QString key = keyOf(oldCoverage, m_old, *row);
        if (!(*row)[ResultsColumns::Sro].isEmpty())
            summary.titles.try_emplace(key, (*row)[ResultsColumns::Sro]);
        TChangeCounts& counts = summary.bySro[key];
        // Counted before any judgement, so members that end up undecided are included. Matched
        // ones were counted in the first pass, so no member is counted twice.
        ++counts.oldMembers;
        if (newCut) {
            const QString reason =
                QStringLiteral("%1 есть оборванные строки: выбывшие не определены").arg(summary.newNames.in);
            notJudged(key, reason);
            watched(named(*row, key), reason, TTold::Nothing);
            continue;
        }
        if (byList) {
            // The sides are swapped against the first pass, so here it is the newer side's records
            // that decide whether an absence means anything.
            if (const QString reason = whyNotJudged(*newCoverage, summary.newNames, summary.oldNames, key,
                                                    (*row)[ResultsColumns::Link], true);
                !reason.isEmpty()) {
                notJudged(key, reason);
                watched(named(*row, key), reason, TTold::Nothing);
                continue;
            }
        } else if (counts.newMembers == 0) {
            // A run over fewer SROs says nothing of the SROs it left out.
            watched(*row, QStringLiteral("СРО нет %1: выбывшие не определены").arg(summary.newNames.in),
                    TTold::Nothing);
            continue;
        }
        table.addGone(named(*row, key));
        ++counts.gone;
        watched(named(*row, key), QStringLiteral("выбыла"), TTold::Alert);
    }

    if (byList) {
        // A list on one side only still has its row, with why its members
        // were not judged, even when none came.
        for (const TSroCoverage* coverage : {newCoverage, oldCoverage}) {
            for (int list = 0; list < coverage->listCount(); ++list) {
                const TSroCoverage::TList& known = coverage->list(list);
                // Adds a key with zero counts if no member brought one, and leaves counts already
                // gathered untouched.
                summary.bySro.try_emplace(known.address);
                if (!known.sroNames.isEmpty())
                    summary.titles.try_emplace(known.address, known.sroNames.constLast());
            }
        }
        // lists is the newer side's total and listsCompared the part both sides have. With 5 lists
        // on the newer side and 4 on the older, 3 of them shared, that is 5 and 3; two lists are
        // noted as added and one as absent. The texts match those of whyNotJudged(), so
        // addReason() does not repeat them.
        summary.lists = newCoverage->listCount();
        for (int list = 0; list < newCoverage->listCount(); ++list) {
            const QString& address = newCoverage->list(list).address;
            if (oldCoverage->listAt(address) >= 0)
                ++summary.listsCompared;
            else
                addReason(summary, address, QStringLiteral("список добавлен %1").arg(summary.newNames.in));
        }
        for (int list = 0; list < oldCoverage->listCount(); ++list) {
            const QString& address = oldCoverage->list(list).address;
            if (newCoverage->listAt(address) < 0)
                addReason(summary, address, QStringLiteral("списка нет %1").arg(summary.newNames.in));
        }
    }
    for (auto& [key, counts] : summary.bySro) {
        if (newCut) {
            counts.goneJudged = false;
        } else if (byList) {
            // Gone from a list needs the list on both sides, read whole on the newer.
            const bool known = !key.startsWith(kUnknownList);
            const int list = known ? newCoverage->listAt(key) : -1;
            // Tells, per key, whether its number of gone members means anything, so that a zero
            // from an undecided list can be told from a real zero.
            counts.goneJudged = list >= 0 && newCoverage->list(list).readToEnd && oldCoverage->listAt(key) >= 0;
        } else {
            counts.goneJudged = counts.newMembers > 0;
        }
        // Added last, when the key's counts and its flag are both settled.
        summary.total += counts;
    }
    for (const TRename& rename : summary.renames)
        summary.notes.append(QStringLiteral("СРО переименована: %1 → %2 (список %3)")
                                 .arg(rename.oldName, rename.newName, rename.list));
    summary.notes += m_oldSide.notes;
    summary.notes += m_newSide.notes;
    if (!byList) {
        // When neither side has records, the older side's reason is the one given.
        const QString why = !m_oldSide.coverage ? m_oldSide.noCoverageReason : m_newSide.noCoverageReason;
        summary.notes.append(QStringLiteral("Полнота сборов неизвестна (%1): СРО сопоставлены по названию, "
                                            "выбывшие определены только по СРО, которые есть %2")
                                 .arg(why, summary.newNames.in));
    }
    for (const auto& [paths, counts] : {std::pair{m_old.paths(), m_old.linesPassedOver()},
                                        std::pair{m_new.paths(), m_new.linesPassedOver()}}) {
        for (qsizetype file = 0; file < paths.size(); ++file) {
            // The counts run parallel to the paths, one number per file, so both are read with the
            // same index.
            if (const int passedOver = counts[static_cast<std::size_t>(file)]; passedOver > 0)
                summary.notes.append(QStringLiteral("В файле %1 пропущено оборванных строк: %2; "
                                                    "эти организации не сравнивались")
                                         .arg(shown(paths.at(file)))
                                         .arg(passedOver));
        }
    }
    for (const auto& [path, repeats] : repeatsByFile)
        summary.notes.append(QStringLiteral("В файле %1 строк с уже бывшей ссылкой: %2; учтена последняя строка "
                                            "каждой ссылки")
                                 .arg(shown(path))
                                 .arg(repeats));
    // Groups the records by watch entry. Being stable, the sort keeps the order of finding within
    // an entry: rows of the newer side first, then the members only the old side has.
    std::stable_sort(summary.watched.begin(), summary.watched.end(),
                     [](const TWatchedMember& one, const TWatchedMember& other) { return one.entry < other.entry; });
    // The table receives the summary here, so everything it is to show has to be filled in before
    // this call.
    table.close(summary);
    return summary;
}
