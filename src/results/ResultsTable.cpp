/*
 * Turns a results file into a workbook of two sheets: the organisations, and what is known of the
 * run or the file. The rows come from one TResultsReader and go straight into the first sheet or,
 * when the run continues earlier files, through a filter that drops repeated links. The reader's
 * count is then compared with the run's, the second sheet is filled and the book is closed, in
 * that order, so a mismatch stops the work before close().
 */
#include "results/ResultsTable.h"

#include "platform/TFailure.h"
#include "platform/Trim.h"
#include "results/ResultsColumns.h"
#include "results/TResultsReader.h"
#include "results/TTableWorkbook.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

const QString kRowsSheet = QStringLiteral("Организации");
const QString kAboutSheet = QStringLiteral("О сборе");

void addAboutRun(TTableSheet& about, const QString& resultsPath, const TRunFacts& run) {
    // One line for each earlier file under the same label, and none when the run continues
    // nothing.
    for (const QString& earlier : run.earlierFiles)
        about.addValues({QStringLiteral("Ранее собрано в файле"), QFileInfo(earlier).fileName()});
    about.addValues({QStringLiteral("Файл результатов"), QFileInfo(resultsPath).fileName()});
    about.addValues({QStringLiteral("Начало запуска"), run.started});
    about.addValues({QStringLiteral("Окончание запуска"), run.ended});
    for (const QString& address : run.addresses)
        about.addValues({QStringLiteral("Ссылка на список"), address});
    about.addValues({QStringLiteral("Записано организаций"), qint64{run.rowsWritten}});
    about.addValues({QStringLiteral("Ошибок"), qint64{run.failures}});
    about.addValues(
        {QStringLiteral("Запуск остановлен"), run.stopped ? QStringLiteral("да") : QStringLiteral("нет")});
}

// A file alone says nothing of the run that wrote it.
void addAboutFile(TTableSheet& about, const QString& resultsPath, const TTableSummary& summary) {
    about.addValues({QStringLiteral("Файл результатов"), QDir::toNativeSeparators(resultsPath)});
    about.addValues({QStringLiteral("Строк в таблице"), qint64{summary.rows}});
    if (summary.linesPassedOver > 0)
        about.addValues({QStringLiteral("Пропущено оборванных строк"), qint64{summary.linesPassedOver}});
    about.addValues({QStringLiteral("Таблица составлена"), QDateTime::currentDateTime()});
    about.addValues({QStringLiteral("Сведения о запуске"),
                     QStringLiteral("нет: таблица составлена по файлу результатов, а не во время запуска")});
}

// A collection's table: the earlier files first, each organisation once (the
// first row of a link stands). Only the keys of the links are kept.
void addCollectionRows(TTableSheet& rows, const QStringList& earlierFiles, TResultsReader& own) {
    QSet<size_t> written;
    const auto add = [&](const TResultsRow& row) {
        const QString& link = row[ResultsColumns::Link];
        // The length is given in bytes, two for each UTF-16 unit: a link of 30 characters hashes
        // 60 bytes.
        const size_t key = qHashBits(link.constData(), static_cast<size_t>(link.size()) * sizeof(QChar));
        if (!written.contains(key)) {
            written.insert(key);
            rows.addRow(row);
        }
    };
    for (const QString& path : earlierFiles) {
        TResultsReader earlier(path);
        while (const std::optional<TResultsRow> row = earlier.next())
            add(*row);
    }
    // The run's own file goes last, so its row is dropped when an earlier file has the same link.
    // It is still read to the end, because the caller compares its row count with the run's.
    while (const std::optional<TResultsRow> row = own.next())
        add(*row);
}

}  // namespace

std::vector<TTableColumn> resultsTableColumns() {
    std::vector<TTableColumn> columns;
    for (const QString& title : ResultsColumns::titles())
        columns.push_back({title});
    // The columns were pushed in the order of titles(), so the ResultsColumns constants index this
    // vector too. The others keep the default kind.
    columns[ResultsColumns::RegistrationDate].kind = TCellKind::Date;
    columns[ResultsColumns::Link].kind = TCellKind::Link;
    return columns;
}

TRunFacts TRunFacts::startingNow(const QStringList& addressLines) {
    TRunFacts facts;
    facts.started = QDateTime::currentDateTime();
    // A line of blanks alone is empty after Trim and is left out. The end time and the counts are
    // left for the caller to fill in.
    for (const QString& line : addressLines) {
        if (const QString address = Trim(line); !address.isEmpty())
            facts.addresses.append(address);
    }
    return facts;
}

QString tablePathFor(const QString& resultsPath) {
    const QFileInfo results(resultsPath);
    // Only the last suffix is replaced: "a.data7.csv" gives "a.data7.xlsx".
    return results.dir().filePath(results.completeBaseName() + QStringLiteral(".xlsx"));
}

TTableSummary writeResultsTable(const QString& resultsPath, const QString& tablePath,
                                const std::optional<TRunFacts>& run) {
    TResultsReader reader(resultsPath);
    TTableWorkbook book(tablePath);
    TTableSheet& rows = book.addSheet(kRowsSheet, resultsTableColumns());
    if (run && !run->earlierFiles.isEmpty()) {
        addCollectionRows(rows, run->earlierFiles, reader);
    } else {
        // Without earlier files nothing is filtered, so rows that repeat a link all go in.
        while (const std::optional<TResultsRow> row = reader.next())
            rows.addRow(*row);
    }

    // Taken only after the loops above have read the file through. It counts the run's own file
    // alone: with 100 rows in earlier files and 20 here, rows is 20.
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
    about.addValues({QStringLiteral("Версия программы"), QStringLiteral(ORVANTA_VERSION)});
    book.close();
    return summary;
}
