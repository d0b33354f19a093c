#include "results/TChangesTable.h"

#include "results/ResultsTable.h"
#include "results/TComparisonSummary.h"

#include <QDir>

namespace {

std::vector<TTableColumn> changeColumns() {
    const auto& titles = ResultsColumns::titles();
    return {{titles[ResultsColumns::ShortName]},
            {titles[ResultsColumns::Inn]},
            {titles[ResultsColumns::Link], TCellKind::Link},
            {QStringLiteral("Что изменилось")},
            {QStringLiteral("Было")},
            {QStringLiteral("Стало")}};
}

std::vector<TTableColumn> summaryColumns() {
    return {{QStringLiteral("СРО")},
            {QStringLiteral("Новые"), TCellKind::Number},
            {QStringLiteral("Выбыли"), TCellKind::Number},
            {QStringLiteral("Изменились"), TCellKind::Number},
            {QStringLiteral("Сменили статус"), TCellKind::Number},
            {QStringLiteral("Организаций в старом файле"), TCellKind::Number},
            {QStringLiteral("Организаций в новом файле"), TCellKind::Number}};
}

// An SRO the new file does not hold was not looked at for members gone: its
// cell stays empty rather than claim none left.
QStringList summaryLine(const QString& name, const TChangeCounts& counts) {
    const bool compared = counts.newMembers > 0;
    return {name,
            QString::number(counts.added),
            compared ? QString::number(counts.gone) : QString(),
            QString::number(counts.changed),
            QString::number(counts.statusChanged),
            QString::number(counts.oldMembers),
            QString::number(counts.newMembers)};
}

}  // namespace

TChangesTable::TChangesTable(const QString& path)
    : m_workbook(path),
      m_new(m_workbook.addSheet(QStringLiteral("Новые"), resultsTableColumns())),
      m_gone(m_workbook.addSheet(QStringLiteral("Выбыли"), resultsTableColumns())),
      m_changes(m_workbook.addSheet(QStringLiteral("Изменения"), changeColumns())),
      m_summary(m_workbook.addSheet(QStringLiteral("Сводка"), summaryColumns(), TSheetLayout::List)) {}

void TChangesTable::addNew(const TResultsRow& row) { m_new.addRow(row); }

void TChangesTable::addGone(const TResultsRow& row) { m_gone.addRow(row); }

void TChangesTable::addChange(const TResultsRow& member, int column, const QString& oldValue) {
    m_changes.addRow(QStringList{member[ResultsColumns::ShortName], member[ResultsColumns::Inn],
                                 member[ResultsColumns::Link], ResultsColumns::titles()[column], oldValue,
                                 member[column]});
}

void TChangesTable::close(const TComparisonSummary& summary) {
    // The files compared head the sheet, apart from the counts by SRO below.
    m_summary.addNote(QStringLiteral("Старый файл"), QDir::toNativeSeparators(summary.oldPath));
    m_summary.addNote(QStringLiteral("Новый файл"), QDir::toNativeSeparators(summary.newPath));
    for (const auto& [sro, counts] : summary.bySro)
        m_summary.addRow(summaryLine(sro, counts));
    m_summary.addRow(summaryLine(QStringLiteral("Всего"), summary.total));
    m_workbook.close();
}
