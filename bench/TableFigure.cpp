/*
 * Measures what turning a results file into a spreadsheet costs in time and memory. The parent
 * half fills a temporary results file with made-up members, then starts the benchmark program
 * again with a switch that leads to the child half. The child writes the table and prints its
 * numbers as key=value pairs, which the parent looks up by the same keys, so both ends must change
 * together. The two halves share no memory, just the results path and that printed line.
 */
#include "Figures.h"
#include "FigureChild.h"
#include "MachineConditions.h"

#include "register/TJsonReader.h"
#include "results/ResultsTable.h"
#include "scraping/MemberRecord.h"
#include "results/TResultsFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

namespace {

constexpr int kChildTimeoutMilliseconds = 15 * 60 * 1000;

// A member as the register sends it, its texts varied by its number so the
// table's cells are not all alike.
MemberRecord memberRecord(int number) {
    // Number 7 gives id 3000007, INN 0780000007 and a phone ending in 0007; the phone repeats
    // after 10,000 members, the id does not.
    const QString id = QString::number(3'000'000 + number);
    const QString item =
        QStringLiteral(
            R"({"id":%1,"short_description":"ООО &quot;СТРОЙМОНТАЖ-%2&quot;","member_status":{"title":"Является членом"},)"
            R"("inn":"0%3","registry_registration_date_time_string":"2011-03-15 00:00:00"})")
            .arg(id)
            .arg(number)
            .arg(780'000'000 + number);
    const QString info =
        QStringLiteral(
            R"({"data":{"phones":"+7 (812) 555-%1","index":"190000","country":"Российская Федерация",)"
            R"("district":"г. Санкт-Петербург","locality":"Санкт-Петербург","street":"ул. Строителей","house":"д. %2",)"
            R"("building":"корп. 2","room":"оф. 305","director":"Иванов Иван Иванович","sro":{"full_description":)"
            R"("Саморегулируемая организация Ассоциация «Объединение строителей Санкт-Петербурга»"}}})")
            .arg(number % 10000, 4, 10, QLatin1Char('0'))
            .arg(number);
    return buildMemberRecord(TJsonDocument::parse(item).root(), TJsonDocument::parse(info).root(),
                             QStringLiteral("https://127.0.0.1:443/member/") + id);
}

// The kernel reports kB in units of 1024 bytes, so 51200 becomes 50.0, on the same scale as the
// file sizes printed beside it.
double megabytes(long long kilobytes) { return static_cast<double>(kilobytes) / 1024.0; }

}  // namespace

TFigureLines tableFigure(const TBenchOptions& options) {
    printHeading(QStringLiteral("6. The table for Excel: writing the .xlsx of a results file"));
    printLine(QStringLiteral("A fresh process reads a results file of %1 rows back and writes its table "
                             "(orvanta-cli xlsx's work, and the run's last step); peak RSS is its VmHWM.")
                  .arg(options.tableRows));
    // Lives until the function returns, since the table's size is still read from this folder
    // after the child has ended.
    QTemporaryDir folder;
    const QString resultsPath = folder.filePath(QStringLiteral("data1.csv"));
    {
        TResultsFile file(resultsPath);
        for (int number = 1; number <= options.tableRows; ++number)
            file.writeRow(memberRecord(number).fields);
        // The file is closed before the child starts, so that the child finds every row on disk.
        file.close();
    }

    TChildValues values = runFigureChild({QString::fromLatin1(kTableRunSwitch), resultsPath},
                                         QStringLiteral("the table's child process"), kChildTimeoutMilliseconds);
    const auto rows = static_cast<long long>(values[QStringLiteral("rows")]);
    // A table short of rows would give a flattering time, so a wrong count fails the figure; main
    // catches the exception and goes on to the next one.
    if (rows != options.tableRows)
        throw std::runtime_error(
            QStringLiteral("the table holds %1 rows of %2").arg(rows).arg(options.tableRows).toStdString());
    const double seconds = values[QStringLiteral("seconds")];
    const auto peak = static_cast<long long>(values[QStringLiteral("peak_kb")]);
    const auto start = static_cast<long long>(values[QStringLiteral("start_kb")]);
    printLine(
        QStringLiteral("  %1 rows: %2 s; peak RSS %3 MB (%4 MB before); results file %5 MB, table %6 MB")
            .arg(rows)
            .arg(seconds, 0, 'f', 2)
            .arg(megabytes(peak), 0, 'f', 1)
            .arg(megabytes(start), 0, 'f', 1)
            .arg(static_cast<double>(QFileInfo(resultsPath).size()) / (1024.0 * 1024.0), 0, 'f', 2)
            .arg(static_cast<double>(QFileInfo(tablePathFor(resultsPath)).size()) / (1024.0 * 1024.0), 0, 'f', 2));
    printLine(QStringLiteral("after: %1").arg(momentConditions()));
    // Neither line has a target, so main leaves its verdict blank and it cannot turn the exit code
    // to 1.
    return {{QStringLiteral("6. table of a %1-row results file: time").arg(rows),
             QStringLiteral("%1 s").arg(seconds, 0, 'f', 2), QStringLiteral("none"), false, false},
            {QStringLiteral("6m. peak RSS writing that table (before it)"),
             QStringLiteral("%1 MB (%2 MB)").arg(megabytes(peak), 0, 'f', 1).arg(megabytes(start), 0, 'f', 1),
             QStringLiteral("none"), false, false}};
}

int tableRunChild(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s %s <results file>\n", argv[0], kTableRunSwitch);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const QString resultsPath = QString::fromLocal8Bit(argv[2]);
    // Taken once Qt is up but before the table is begun, so the peak can be set against what the
    // process held anyway.
    const long long startKilobytes = statusKilobytes("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    const TTableSummary summary = writeResultsTable(resultsPath, tablePathFor(resultsPath), std::nullopt);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    // VmHWM is the highest resident size over the process's whole life and does not fall again,
    // which is why the work needs a process of its own and the value is read after the table is
    // written.
    std::printf("peak_kb=%lld start_kb=%lld rows=%d seconds=%.3f\n", statusKilobytes("VmHWM:"), startKilobytes,
                summary.rows, seconds);
    return 0;
}
