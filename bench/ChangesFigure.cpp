#include "Figures.h"
#include "MachineConditions.h"

#include "results/ResultsLine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <stdexcept>

extern char** environ;

namespace {

constexpr int kSroCount = 40;
constexpr double kSecondsTarget = 10.0;
// Flat: the rows never stay in memory, only a small index entry per link.
constexpr double kGrowthTargetMegabytes = 10.0;

// A member as a run writes it, about 330 bytes a row, like the register's.
TResultsRow benchMember(int id, int generation) {
    TResultsRow row{
        QStringLiteral("ООО 'СТРОЙМОНТАЖ-%1'").arg(id),
        QStringLiteral("Саморегулируемая организация Ассоциация «Объединение строителей № %1»").arg(id % kSroCount),
        QStringLiteral("Является членом"),
        QStringLiteral("78%1").arg(id, 8, 10, QLatin1Char('0')),
        QStringLiteral("2011-03-15"),
        QStringLiteral("+7 (812) 555-%1").arg(id % 10000, 4, 10, QLatin1Char('0')),
        QStringLiteral("190000 Российская Федерация г. Санкт-Петербург Санкт-Петербург ул. Строителей д. %1 корп. 2 "
                       "оф. 305")
            .arg(id % 200),
        QStringLiteral("Санкт-Петербург"),
        QStringLiteral("Иванов Иван Иванович"),
        QStringLiteral("https://reestr.orvanta.ru/sro/%1/member/%2").arg(id % kSroCount).arg(3000000 + id)};
    // Next month: one in fifty has a new phone, one in two hundred a new status.
    if (generation == 1 && id % 50 == 7)
        row[5] = QStringLiteral("+7 (812) 777-00-00");
    if (generation == 1 && id % 200 == 11)
        row[2] = QStringLiteral("Исключен");
    return row;
}

// Last month's file holds members 0 … count-1; this month's drops one in a
// hundred and adds as many at the end.
void writeFiles(const QString& oldPath, const QString& newPath, int count) {
    QFile oldFile(oldPath);
    QFile newFile(newPath);
    if (!oldFile.open(QIODevice::WriteOnly) || !newFile.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the benchmark's results files");
    const QByteArray header = resultsHeaderLineBytes() + "\r\n";
    oldFile.write(header);
    newFile.write(header);
    for (int id = 0; id < count; ++id) {
        oldFile.write(resultsLineBytes(benchMember(id, 0)) + "\r\n");
        if (id % 100 != 3)
            newFile.write(resultsLineBytes(benchMember(id, 1)) + "\r\n");
    }
    for (int id = count; id < count + count / 100; ++id)
        newFile.write(resultsLineBytes(benchMember(id, 1)) + "\r\n");
}

struct TChangesRun {
    double seconds = 0;
    double cpuSeconds = 0;
    long long peakKilobytes = 0;
};

double secondsOf(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

// The shipped program as a child of its own, so its peak is its own: wait4
// gives the rusage of that one child.
TChangesRun runChanges(const QString& oldPath, const QString& newPath, const QString& tablePath) {
    const QByteArray program = ORVANTA_CLI;
    const QByteArray oldArgument = QFile::encodeName(oldPath);
    const QByteArray newArgument = QFile::encodeName(newPath);
    const QByteArray tableArgument = QFile::encodeName(tablePath);
    char* arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>("changes"),
                         const_cast<char*>(oldArgument.constData()), const_cast<char*>(newArgument.constData()),
                         const_cast<char*>("--output"), const_cast<char*>(tableArgument.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start orvanta-cli");
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("orvanta-cli changes failed");
    return {static_cast<double>(timer.nsecsElapsed()) / 1e9, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime),
            usage.ru_maxrss};
}

double megabytes(long long kilobytes) { return static_cast<double>(kilobytes) / 1024.0; }

}  // namespace

TFigureLines changesFigure(const TBenchOptions& options) {
    printHeading(QStringLiteral("7. Comparing two results files: orvanta-cli changes"));
    printLine(QStringLiteral("The shipped orvanta-cli in a child process; NEW drops 1 % of OLD's members, adds "
                             "1 %, 2 % have a new phone and 0.5 % a new status; the files are fresh in the page cache."));
    QTemporaryDir folder;
    std::vector<TChangesRun> runs;
    for (const int count : {options.changesSmallRows, options.changesLargeRows}) {
        const QString oldPath = folder.filePath(QStringLiteral("old-%1.csv").arg(count));
        const QString newPath = folder.filePath(QStringLiteral("new-%1.csv").arg(count));
        writeFiles(oldPath, newPath, count);
        const QString tablePath = folder.filePath(QStringLiteral("changes-%1.xlsx").arg(count));
        runs.push_back(runChanges(oldPath, newPath, tablePath));
        printLine(QStringLiteral("  %1 rows each (%2 MB and %3 MB): %4 s (CPU %5 s), peak RSS %6 MB; table %7 MB")
                      .arg(count)
                      .arg(static_cast<double>(QFile(oldPath).size()) / (1024.0 * 1024.0), 0, 'f', 1)
                      .arg(static_cast<double>(QFile(newPath).size()) / (1024.0 * 1024.0), 0, 'f', 1)
                      .arg(runs.back().seconds, 0, 'f', 2)
                      .arg(runs.back().cpuSeconds, 0, 'f', 2)
                      .arg(megabytes(runs.back().peakKilobytes), 0, 'f', 1)
                      .arg(static_cast<double>(QFile(tablePath).size()) / (1024.0 * 1024.0), 0, 'f', 1));
    }
    printLine(QStringLiteral("after: %1").arg(momentConditions()));
    const TChangesRun& small = runs.front();
    const TChangesRun& large = runs.back();
    const double growth = megabytes(large.peakKilobytes - small.peakKilobytes);
    return {{QStringLiteral("7a. changes over two files of %1 rows, wall time (CPU)").arg(options.changesLargeRows),
             QStringLiteral("%1 s (%2 s)").arg(large.seconds, 0, 'f', 2).arg(large.cpuSeconds, 0, 'f', 2),
             QStringLiteral("≤ %1 s").arg(kSecondsTarget), true, large.seconds <= kSecondsTarget},
            {QStringLiteral("7b. its peak RSS growth %1 → %2 rows")
                 .arg(options.changesSmallRows)
                 .arg(options.changesLargeRows),
             QStringLiteral("%1 MB (peak %2 MB)").arg(growth, 0, 'f', 1).arg(megabytes(large.peakKilobytes), 0, 'f', 1),
             QStringLiteral("≤ %1 MB").arg(kGrowthTargetMegabytes), true, growth <= kGrowthTargetMegabytes}};
}
