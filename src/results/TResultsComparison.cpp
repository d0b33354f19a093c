#include "results/TResultsComparison.h"

#include "platform/TFailure.h"
#include "results/TChangesTable.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The status first: it is what a reader of the changes looks for.
constexpr std::array<int, ResultsColumns::Count - 1> kComparedColumns{
    ResultsColumns::Status, ResultsColumns::ShortName, ResultsColumns::Sro, ResultsColumns::Inn,
    ResultsColumns::RegistrationDate, ResultsColumns::Phone, ResultsColumns::Address, ResultsColumns::City,
    ResultsColumns::Director};

// Keys of SROs whose rows carried a name no record knows: never an address.
const QString kUnknownList = QStringLiteral("\x01");

[[noreturn]] void changedWhileRead(const QString& path) {
    throw TFailure(QStringLiteral("Файл результатов %1 изменился во время сравнения").arg(path));
}

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// With both sides' records, what keeps a member of one side from counting as
// new or gone: empty when nothing does.
QString whyNotJudged(const TSroCoverage& other, const QString& key, const QString& link, bool otherIsNew) {
    if (other.isMissing(link))
        return otherIsNew ? QStringLiteral("строки организаций, не полученные в новом сборе, не считаются выбывшими")
                          : QStringLiteral("строки организаций, не полученные в старом сборе, не считаются новыми");
    const int list = key.startsWith(kUnknownList) ? -1 : other.listAt(key);
    if (list < 0)
        return otherIsNew ? QStringLiteral("списка нет в новом сборе: выбывшие не определены")
                          : QStringLiteral("списка не было в старом сборе: новые не определены");
    if (!other.list(list).readToEnd)
        return otherIsNew ? QStringLiteral("в новом сборе список прочитан не до конца: выбывшие не определены")
                          : QStringLiteral("в старом сборе список прочитан не до конца: новые не определены");
    return {};
}

}  // namespace

TResultsComparison::TResultsComparison(TComparedSide oldSide, TComparedSide newSide)
    : m_oldSide(std::move(oldSide)), m_newSide(std::move(newSide)), m_old(m_oldSide.paths), m_new(m_newSide.paths) {}

TComparisonSummary TResultsComparison::writeTable(
    const QString& tablePath, const std::function<void(const QString& path, const TRepeatedLink&)>& onRepeat) {
    TComparisonSummary summary;
    summary.oldPaths = m_oldSide.paths;
    summary.newPaths = m_newSide.paths;
    summary.oldPath = m_oldSide.paths.constLast();
    summary.newPath = m_newSide.paths.constLast();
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
    summary.oldLinesPassedOver = m_old.linesPassedOverInAll();
    summary.newLinesPassedOver = m_new.linesPassedOverInAll();

    const TSroCoverage* oldCoverage = m_oldSide.coverage ? &*m_oldSide.coverage : nullptr;
    const TSroCoverage* newCoverage = m_newSide.coverage ? &*m_newSide.coverage : nullptr;
    const bool byList = oldCoverage != nullptr && newCoverage != nullptr;
    const auto keyOf = [&](const TSroCoverage* coverage, const QString& sro) {
        if (!byList)
            return sro;
        const int list = coverage->listOf(sro);
        return list < 0 ? kUnknownList + sro : coverage->list(list).address;
    };
    const auto notJudged = [&](const QString& key, const QString& reason) {
        ++summary.bySro[key].notJudged;
        QStringList& reasons = summary.reasons[key];
        if (!reasons.contains(reason))
            reasons.append(reason);
    };

    const bool oldCut = summary.oldLinesPassedOver > 0;
    const bool newCut = summary.newLinesPassedOver > 0;

    TChangesTable table(tablePath);
    TResultsSeries newRows(m_newSide.paths);
    while (const std::optional<TResultsRow> row = newRows.next()) {
        const QString& link = (*row)[ResultsColumns::Link];
        const TLinkIndex::TEntry* latest = newIndex.find(link);
        if (latest == nullptr)
            changedWhileRead(newRows.path());
        if (latest->position != newRows.rowPosition())
            continue;
        const QString key = keyOf(newCoverage, (*row)[ResultsColumns::Sro]);
        summary.titles[key] = (*row)[ResultsColumns::Sro];
        TChangeCounts& counts = summary.bySro[key];
        ++counts.newMembers;
        TLinkIndex::TEntry* before = oldIndex.find(link);
        std::optional<TResultsRow> oldRow;
        if (before != nullptr) {
            oldRow = m_old.rowAt(before->position);
            if (!oldRow)
                changedWhileRead(m_old.pathAt(before->position));
        }
        if (!oldRow || (*oldRow)[ResultsColumns::Link] != link) {
            // A line of the old side passed over may have been this member's.
            const QString reason = oldCut ? QStringLiteral("в старом сборе есть оборванные строки: новые не определены")
                                   : byList ? whyNotJudged(*oldCoverage, key, link, false)
                                            : QString();
            if (!reason.isEmpty()) {
                notJudged(key, reason);
                continue;
            }
            table.addNew(*row);
            ++counts.added;
            continue;
        }
        before->matched = true;
        const QString oldKey = keyOf(oldCoverage, (*oldRow)[ResultsColumns::Sro]);
        summary.titles.try_emplace(oldKey, (*oldRow)[ResultsColumns::Sro]);
        ++summary.bySro[oldKey].oldMembers;
        bool changed = false;
        for (const int column : kComparedColumns) {
            if ((*oldRow)[column] == (*row)[column])
                continue;
            table.addChange(*row, column, (*oldRow)[column]);
            changed = true;
            if (column == ResultsColumns::Status)
                ++counts.statusChanged;
        }
        if (changed)
            ++counts.changed;
    }

    // Members gone, in the old side's order.
    std::vector<qint64> unmatched;
    oldIndex.forEach([&](const TLinkIndex::TEntry& entry) {
        if (!entry.matched)
            unmatched.push_back(entry.position);
    });
    std::sort(unmatched.begin(), unmatched.end());
    for (const qint64 position : unmatched) {
        const std::optional<TResultsRow> row = m_old.rowAt(position);
        if (!row)
            changedWhileRead(m_old.pathAt(position));
        const QString key = keyOf(oldCoverage, (*row)[ResultsColumns::Sro]);
        summary.titles.try_emplace(key, (*row)[ResultsColumns::Sro]);
        TChangeCounts& counts = summary.bySro[key];
        ++counts.oldMembers;
        if (newCut) {
            notJudged(key, QStringLiteral("в новом сборе есть оборванные строки: выбывшие не определены"));
            continue;
        }
        if (byList) {
            if (const QString reason = whyNotJudged(*newCoverage, key, (*row)[ResultsColumns::Link], true);
                !reason.isEmpty()) {
                notJudged(key, reason);
                continue;
            }
        } else if (counts.newMembers == 0) {
            // A run over fewer SROs says nothing of the SROs it left out.
            continue;
        }
        table.addGone(*row);
        ++counts.gone;
    }

    for (auto& [key, counts] : summary.bySro) {
        if (newCut) {
            counts.goneJudged = false;
        } else if (byList) {
            // Gone from a list needs the list on both sides, read whole on the newer.
            const bool known = !key.startsWith(kUnknownList);
            const int list = known ? newCoverage->listAt(key) : -1;
            counts.goneJudged = list >= 0 && newCoverage->list(list).readToEnd && oldCoverage->listAt(key) >= 0;
        } else {
            counts.goneJudged = counts.newMembers > 0;
        }
        summary.total += counts;
    }

    summary.notes += m_oldSide.notes;
    summary.notes += m_newSide.notes;
    if (!byList) {
        const QString why = !m_oldSide.coverage ? m_oldSide.noCoverageReason : m_newSide.noCoverageReason;
        summary.notes.append(QStringLiteral("Полнота сборов неизвестна (%1): СРО сопоставлены по названию, "
                                            "выбывшие определены только по СРО, которые есть в новом файле")
                                 .arg(why));
    }
    for (const auto& [paths, counts] : {std::pair{m_old.paths(), m_old.linesPassedOver()},
                                        std::pair{m_new.paths(), m_new.linesPassedOver()}}) {
        for (qsizetype file = 0; file < paths.size(); ++file) {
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
    table.close(summary);
    return summary;
}
