#include "results/TResultsComparison.h"

#include "platform/TFailure.h"
#include "results/TChangesTable.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The status first: it is what a reader of the changes looks for.
constexpr std::array<int, ResultsColumns::Count - 1> kComparedColumns{
    ResultsColumns::Status, ResultsColumns::ShortName, ResultsColumns::Sro, ResultsColumns::Inn,
    ResultsColumns::RegistrationDate, ResultsColumns::Phone, ResultsColumns::Address, ResultsColumns::City,
    ResultsColumns::Director};

[[noreturn]] void changedWhileRead(const QString& path) {
    throw TFailure(QStringLiteral("Файл результатов %1 изменился во время сравнения").arg(path));
}

}  // namespace

TResultsComparison::TResultsComparison(const QString& oldPath, const QString& newPath)
    : m_oldPath(oldPath), m_newPath(newPath), m_old(oldPath), m_new(newPath) {}

TComparisonSummary TResultsComparison::writeTable(
    const QString& tablePath, const std::function<void(const QString& path, const TRepeatedLink&)>& onRepeat) {
    TComparisonSummary summary;
    summary.oldPath = m_oldPath;
    summary.newPath = m_newPath;
    TLinkIndex oldIndex(m_old, [&](const TRepeatedLink& repeat) {
        ++summary.oldRepeats;
        onRepeat(m_oldPath, repeat);
    });
    TLinkIndex newIndex(m_new, [&](const TRepeatedLink& repeat) {
        ++summary.newRepeats;
        onRepeat(m_newPath, repeat);
    });
    summary.oldLinesPassedOver = m_old.linesPassedOver();
    summary.newLinesPassedOver = m_new.linesPassedOver();

    TChangesTable table(tablePath);
    TResultsReader newRows(m_newPath);
    while (const std::optional<TResultsRow> row = newRows.next()) {
        const QString& link = (*row)[ResultsColumns::Link];
        const TLinkIndex::TEntry* latest = newIndex.find(link);
        if (latest == nullptr)
            changedWhileRead(m_newPath);
        if (latest->position != newRows.rowPosition())
            continue;
        TChangeCounts& counts = summary.bySro[(*row)[ResultsColumns::Sro]];
        ++counts.newMembers;
        TLinkIndex::TEntry* before = oldIndex.find(link);
        std::optional<TResultsRow> oldRow;
        if (before != nullptr) {
            oldRow = m_old.rowAt(before->position);
            if (!oldRow)
                changedWhileRead(m_oldPath);
        }
        if (!oldRow || (*oldRow)[ResultsColumns::Link] != link) {
            table.addNew(*row);
            ++counts.added;
            continue;
        }
        before->matched = true;
        ++summary.bySro[(*oldRow)[ResultsColumns::Sro]].oldMembers;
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

    // Members gone, in the old file's order. A run over fewer SROs says
    // nothing of the SROs it left out.
    std::vector<qint64> unmatched;
    oldIndex.forEach([&](const TLinkIndex::TEntry& entry) {
        if (!entry.matched)
            unmatched.push_back(entry.position);
    });
    std::sort(unmatched.begin(), unmatched.end());
    for (const qint64 position : unmatched) {
        const std::optional<TResultsRow> row = m_old.rowAt(position);
        if (!row)
            changedWhileRead(m_oldPath);
        TChangeCounts& counts = summary.bySro[(*row)[ResultsColumns::Sro]];
        ++counts.oldMembers;
        if (counts.newMembers == 0)
            continue;
        table.addGone(*row);
        ++counts.gone;
    }

    for (const auto& [sro, counts] : summary.bySro)
        summary.total += counts;
    table.close(summary);
    return summary;
}
