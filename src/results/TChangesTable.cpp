/*
 * Lays out the comparison workbook and fills its five sheets. The constructor creates them all at
 * once, which fixes their order; new, gone and changed members are then added one by one as the
 * caller finds them. The watch sheet and the summary need the finished TComparisonSummary, so
 * close() writes them last, just before it closes the workbook. The column functions set the cell
 * order that the row-writing methods must follow.
 */
#include "results/TChangesTable.h"

#include "results/ResultsTable.h"
#include "results/TComparisonSummary.h"

#include <QDir>

#include <algorithm>
#include <vector>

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

std::vector<TTableColumn> watchedColumns() {
    return {{QStringLiteral("Наблюдение")},
            {QStringLiteral("Организация")},
            {ResultsColumns::titles()[ResultsColumns::Inn]},
            {ResultsColumns::titles()[ResultsColumns::Sro]},
            {QStringLiteral("Что изменилось")},
            {ResultsColumns::titles()[ResultsColumns::Link], TCellKind::Link}};
}

std::vector<TTableColumn> summaryColumns() {
    return {{QStringLiteral("СРО")},
            {QStringLiteral("Новые"), TCellKind::Number},
            {QStringLiteral("Выбыли"), TCellKind::Number},
            {QStringLiteral("Изменились"), TCellKind::Number},
            {QStringLiteral("Сменили статус"), TCellKind::Number},
            {QStringLiteral("Было организаций"), TCellKind::Number},
            {QStringLiteral("Стало организаций"), TCellKind::Number},
            {QStringLiteral("Не сравнивались"), TCellKind::Number},
            {QStringLiteral("Почему")}};
}

// Works on its own copy: «прошлый сбор» comes back as «Прошлый сбор». The check keeps text[0] from
// being touched in an empty string.
QString capitalized(QString text) {
    if (!text.isEmpty())
        text[0] = text.at(0).toUpper();
    return text;
}

// An SRO not looked at for members gone keeps that cell empty rather than
// claim none left.
QStringList summaryLine(const QString& name, const TChangeCounts& counts, const QStringList& reasons) {
    // The nine values stand in the order of summaryColumns(), and a change to one needs the same
    // change in the other. Figures are passed as text; the column's kind marks them as numbers.
    return {name,
            QString::number(counts.added),
            counts.goneJudged ? QString::number(counts.gone) : QString(),
            QString::number(counts.changed),
            QString::number(counts.statusChanged),
            QString::number(counts.oldMembers),
            QString::number(counts.newMembers),
            QString::number(counts.notJudged),
            reasons.join(QStringLiteral("; "))};
}

}  // namespace

// Members are initialised in the order the class declares them, so m_workbook must stay declared
// before the sheets taken from it. The references are kept while further sheets are added, which
// means addSheet must not move the earlier ones.
TChangesTable::TChangesTable(const QString& path)
    : m_workbook(path),
      m_watched(m_workbook.addSheet(QStringLiteral("Наблюдение"), watchedColumns(), TSheetLayout::List)),
      m_new(m_workbook.addSheet(QStringLiteral("Новые"), resultsTableColumns())),
      m_gone(m_workbook.addSheet(QStringLiteral("Выбыли"), resultsTableColumns())),
      m_changes(m_workbook.addSheet(QStringLiteral("Изменения"), changeColumns())),
      m_summary(m_workbook.addSheet(QStringLiteral("Сводка"), summaryColumns(), TSheetLayout::List)) {}

void TChangesTable::addNew(const TResultsRow& row) { m_new.addRow(row); }

void TChangesTable::addGone(const TResultsRow& row) { m_gone.addRow(row); }

// The column is a ResultsColumns index and picks both the title and the new value: with Phone (5)
// the line says «Телефон», then oldValue, then member[5].
void TChangesTable::addChange(const TResultsRow& member, int column, const QString& oldValue) {
    m_changes.addRow(QStringList{member[ResultsColumns::ShortName], member[ResultsColumns::Inn],
                                 member[ResultsColumns::Link], ResultsColumns::titles()[column], oldValue,
                                 member[column]});
}

void TChangesTable::close(const TComparisonSummary& summary) {
    // Both sheets already have their places from the constructor, so filling them last does not
    // move them.
    writeWatched(summary);
    writeSummary(summary);
    m_workbook.close();
}

// Each entry of watch.txt in its order, with the members it answers to, or
// a line saying it is in neither collection.
void TChangesTable::writeWatched(const TComparisonSummary& summary) {
    if (summary.watchEntries.isEmpty()) {
        m_watched.addNote(QStringLiteral("Наблюдение не задано"),
                          QStringLiteral("впишите в файл watch.txt в папке с результатами ИНН или ссылки на карточки "
                                         "организаций, по одной на строке: они будут здесь, первыми"));
        return;
    }
    // One cursor walks the members alongside the entries, which relies on watched being ordered by
    // entry. With three entries and members for 0, 0 and 2, entry 0 gets two rows, entry 1 the
    // line for nothing found, and entry 2 one row. A member whose entry is lower than the current
    // one would hold the cursor, and all later entries would read as not found.
    auto member = summary.watched.cbegin();
    for (qsizetype entry = 0; entry < summary.watchEntries.size(); ++entry) {
        const QString& text = summary.watchEntries.at(entry);
        if (member == summary.watched.cend() || member->entry != entry) {
            m_watched.addRow(QStringList{text, {}, {}, {}, QStringLiteral("нет %1").arg(summary.newNames.in)});
            continue;
        }
        for (; member != summary.watched.cend() && member->entry == entry; ++member) {
            const TResultsRow& row = member->row;
            m_watched.addRow(QStringList{text, row[ResultsColumns::ShortName], row[ResultsColumns::Inn],
                                         row[ResultsColumns::Sro], member->change, row[ResultsColumns::Link]});
        }
    }
}

void TChangesTable::writeSummary(const TComparisonSummary& summary) {
    // The files compared head the sheet, apart from the counts by SRO below.
    for (const QString& path : summary.oldPaths)
        m_summary.addNote(capitalized(summary.oldNames.name), QDir::toNativeSeparators(path));
    for (const QString& path : summary.newPaths)
        m_summary.addNote(capitalized(summary.newNames.name), QDir::toNativeSeparators(path));
    // By the name shown: an SRO known by its list would else sort by address.
    std::vector<std::pair<QString, QString>> order;
    // An SRO without a title is shown by its key.
    for (const auto& [key, counts] : summary.bySro) {
        const auto title = summary.titles.find(key);
        order.emplace_back(title == summary.titles.end() ? key : title->second, key);
    }
    // Pairs compare by title, then by key, so two SROs of the same name keep separate rows in a
    // fixed order.
    std::sort(order.begin(), order.end());
    for (const auto& [title, key] : order) {
        // Reasons and counts are looked up by the key, not by the title shown, which need not be
        // unique.
        const auto reasons = summary.reasons.find(key);
        m_summary.addRow(
            summaryLine(title, summary.bySro.at(key), reasons == summary.reasons.end() ? QStringList() : reasons->second));
    }
    // The total is taken as the summary gives it, not added up here, and carries no reasons.
    m_summary.addRow(summaryLine(QStringLiteral("Всего"), summary.total, {}));
    // An empty row sets the notes apart from the counts; without notes it is not written.
    if (!summary.notes.isEmpty())
        m_summary.addRow(QStringList{});
    for (const QString& note : summary.notes)
        m_summary.addRow(QStringList{QStringLiteral("Замечание"), note});
}
