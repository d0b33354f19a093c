#include "results/ResultsTable.h"

#include "platform/TFailure.h"
#include "platform/Trim.h"
#include "results/ResultsColumns.h"
#include "results/TResultsReader.h"
#include "results/TTableWorkbook.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kRowsSheet = QStringLiteral("Организации");
const QString kAboutSheet = QStringLiteral("О выгрузке");

QString timeText(const QDateTime& time) { return time.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")); }

void addAboutRun(TTableSheet& about, const QString& resultsPath, const TRunFacts& run) {
    about.addRow(QStringList{QStringLiteral("Файл результатов"), QFileInfo(resultsPath).fileName()});
    about.addRow(QStringList{QStringLiteral("Начало работы"), timeText(run.started)});
    about.addRow(QStringList{QStringLiteral("Окончание работы"), timeText(run.ended)});
    for (const QString& address : run.addresses)
        about.addRow(QStringList{QStringLiteral("Адрес списка"), address});
    about.addRow(QStringList{QStringLiteral("Записано организаций"), QString::number(run.rowsWritten)});
    about.addRow(QStringList{QStringLiteral("Ошибок"), QString::number(run.failures)});
    about.addRow(
        QStringList{QStringLiteral("Работа остановлена"), run.stopped ? QStringLiteral("да") : QStringLiteral("нет")});
}

// A file alone says nothing of the run that wrote it.
void addAboutFile(TTableSheet& about, const QString& resultsPath, const TTableSummary& summary) {
    about.addRow(QStringList{QStringLiteral("Файл результатов"), QDir::toNativeSeparators(resultsPath)});
    about.addRow(QStringList{QStringLiteral("Строк в таблице"), QString::number(summary.rows)});
    if (summary.linesPassedOver > 0)
        about.addRow(QStringList{QStringLiteral("Пропущено неполных строк"), QString::number(summary.linesPassedOver)});
    about.addRow(QStringList{QStringLiteral("Таблица составлена"), timeText(QDateTime::currentDateTime())});
    about.addRow(QStringList{QStringLiteral("Сведения о работе"),
                             QStringLiteral("нет: таблица составлена по файлу результатов, а не во время работы")});
}

}  // namespace

std::vector<TTableColumn> resultsTableColumns() {
    std::vector<TTableColumn> columns;
    for (const QString& title : ResultsColumns::titles())
        columns.push_back({title});
    columns[ResultsColumns::RegistrationDate].kind = TCellKind::Date;
    columns[ResultsColumns::Link].kind = TCellKind::Link;
    return columns;
}

TRunFacts TRunFacts::startingNow(const QStringList& addressLines) {
    TRunFacts facts;
    facts.started = QDateTime::currentDateTime();
    for (const QString& line : addressLines) {
        if (const QString address = Trim(line); !address.isEmpty())
            facts.addresses.append(address);
    }
    return facts;
}

QString tablePathFor(const QString& resultsPath) {
    const QFileInfo results(resultsPath);
    return results.dir().filePath(results.completeBaseName() + QStringLiteral(".xlsx"));
}

TTableSummary writeResultsTable(const QString& resultsPath, const QString& tablePath,
                                const std::optional<TRunFacts>& run) {
    TResultsReader reader(resultsPath);
    TTableWorkbook book(tablePath);
    TTableSheet& rows = book.addSheet(kRowsSheet, resultsTableColumns());
    while (const std::optional<TResultsRow> row = reader.next())
        rows.addRow(*row);

    const TTableSummary summary{reader.rowsRead(), reader.linesPassedOver()};
    if (run && summary.rows != run->rowsWritten)
        throw TFailure(QStringLiteral("Не удалось записать таблицу %1: в файле %2 прочитано строк %3, а записано %4")
                           .arg(tablePath, resultsPath)
                           .arg(summary.rows)
                           .arg(run->rowsWritten));

    TTableSheet& about =
        book.addSheet(kAboutSheet, {{QStringLiteral("Сведения")}, {QStringLiteral("Значение")}}, TSheetLayout::List);
    if (run)
        addAboutRun(about, resultsPath, *run);
    else
        addAboutFile(about, resultsPath, summary);
    about.addRow(QStringList{QStringLiteral("Версия программы"), QStringLiteral(ORVANTA_VERSION)});
    book.close();
    return summary;
}
