/*
 * Measures what it costs to compare two collections, and a collection with a status check, each at
 * a small and a large size. For each size it writes a pair of files with known differences and
 * their runs' records, then times the comparison in child processes so that each peak belongs to
 * one comparison alone. The collections go through both orvanta-cli and the run's end comparison,
 * the status check only through the latter. The small run must come first and the large one last,
 * because the growth figures are the difference between the first and last entries of each list of
 * runs.
 */
#include "Figures.h"
#include "FigureChild.h"
#include "MachineConditions.h"

#include "collections/CollectionEnd.h"
#include "collections/TRunRecorder.h"
#include "results/ResultsLine.h"
#include "results/TWatchList.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>

// POSIX leaves this declaration to the program; runChanges passes it on so that orvanta-cli
// inherits the environment.
extern char** environ;

namespace {

// Members are dealt out to the lists by id % 40, and the SRO name, the link and the list address
// all use that same remainder, so they agree with each other.
constexpr int kSroCount = 40;
constexpr double kSecondsTarget = 10.0;
// What the comparison may add to the end of a run that took hours.
constexpr double kEndSecondsTarget = 5.0;
constexpr int kChildTimeoutMilliseconds = 15 * 60 * 1000;
// Flat: the rows never stay in memory, only a small index entry per link.
constexpr double kGrowthTargetMegabytes = 10.0;
constexpr int kWatchedCount = 20;

// A member as a run writes it, about 330 bytes a row, like the register's.
TResultsRow benchMember(int id, int generation) {
    // The link and the ИНН depend on the id alone, so a member keeps both from one generation to
    // the next and only the phone or the status can differ. Member 42 has the ИНН 7800000042 in
    // either file.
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
    // The remainders do not meet: 11, 211 and so on leave 11 when divided by 50, not 7, so no
    // member changes both phone and status. Neither group falls among the ids ending in 03 that
    // writeCollections drops, so every change shows up in the newer file.
    if (generation == 1 && id % 200 == 11)
        row[2] = QStringLiteral("Исключен");
    return row;
}

QString listAddress(int sro) { return QStringLiteral("https://reestr.orvanta.ru/sro/%1/members").arg(sro); }

// What a status check's file holds of the member: its list fields and the
// list that brought it.
std::array<QString, CheckColumns::Count> checkFields(const TResultsRow& row, int id) {
    return checkRowOf(row, listAddress(id % kSroCount));
}

// A run's record as the run keeps it: every list read to the end, each row's
// SRO name told as its row is written (a status check's rows carry none).
class TBenchRecord {
public:
    // A line the recorder reports becomes an exception, so a record that could not be kept stops
    // the benchmark instead of giving a figure for a different case.
    TBenchRecord(const QString& resultsPath, const QDateTime& started, TResultsKind kind)
        : m_recorder(
              resultsPath, addresses(), {}, started,
              [](const QString& line) { throw std::runtime_error(line.toStdString()); }, kind) {}

    // The second column holds the SRO's name, and the address is rebuilt from the id, so the
    // recorder learns which name belongs to which list.
    void rowWritten(const TResultsRow& row, int id) { m_recorder.sroSeen(listAddress(id % kSroCount), row[1]); }

    // Marks each list as finished before the run itself is ended, with the row count and a last
    // argument of zero.
    void end(const QDateTime& time, int rows) {
        for (const QString& address : addresses())
            m_recorder.addressFinished(address, true);
        m_recorder.ended(time, rows, 0);
    }

private:
    // Used both to open the record and to finish it, so the addresses match text for text.
    static QStringList addresses() {
        QStringList lines;
        for (int sro = 0; sro < kSroCount; ++sro)
            lines.append(listAddress(sro));
        return lines;
    }

    TRunRecorder m_recorder;
};

// Last month's collection (data1.csv) holds members 0 … count-1; this
// month's file, a collection's (data2.csv) or a status check's (check2.csv),
// drops one in a hundred and adds as many at the end. Both keep their run's
// record, as the runs that wrote them would have.
void writeCollections(const QString& oldPath, const QString& newPath, int count,
                      TResultsKind newKind = TResultsKind::Collection) {
    QFile oldFile(oldPath);
    QFile newFile(newPath);
    if (!oldFile.open(QIODevice::WriteOnly) || !newFile.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the benchmark's results files");
    // The two runs start a month apart and are recorded as lasting an hour each. The times are
    // only written down; nothing waits for them.
    const QDateTime thisMonth = QDateTime::currentDateTime();
    const QDateTime lastMonth = thisMonth.addMonths(-1);
    TBenchRecord oldRecord(oldPath, lastMonth, TResultsKind::Collection);
    TBenchRecord newRecord(newPath, thisMonth, newKind);
    oldFile.write(resultsHeaderLineBytes() + "\r\n");
    newFile.write(resultsHeaderLineBytes(newKind) + "\r\n");
    int newRows = 0;
    // Writes one row of the newer file in the form its kind asks for. A check's rows are cut down
    // to the check's own columns and tell the record no SRO name, but they count towards the run's
    // rows all the same.
    auto writeNew = [&](int id) {
        const TResultsRow row = benchMember(id, 1);
        if (newKind == TResultsKind::Check) {
            newFile.write(resultsLineBytes(checkFields(row, id)) + "\r\n");
        } else {
            newFile.write(resultsLineBytes(row) + "\r\n");
            newRecord.rowWritten(row, id);
        }
        ++newRows;
    };
    // With 1,000 members the newer file loses ids 3, 103 and so on to 903, ten in all, and gains
    // 1000 to 1009, so it also has 1,000 rows. The added ids skip the drop rule: 1003 is written.
    for (int id = 0; id < count; ++id) {
        const TResultsRow row = benchMember(id, 0);
        oldFile.write(resultsLineBytes(row) + "\r\n");
        oldRecord.rowWritten(row, id);
        if (id % 100 != 3)
            writeNew(id);
    }
    for (int id = count; id < count + count / 100; ++id)
        writeNew(id);
    // The records are ended after the last row. The files themselves are flushed and closed as
    // they leave scope on return, before a child process reads them.
    oldRecord.end(lastMonth.addSecs(3600), count);
    newRecord.end(thisMonth.addSecs(3600), newRows);
}

// watch.txt beside the check: the ИНН of twenty members among the first
// 4,000, where a member's place in the file costs nothing (each is looked up
// once). Of each four one left, one has a new status, two kept theirs.
void writeWatchList(const QString& path) {
    // An entry's id is a multiple of 200 plus one of these places, so the place alone decides its
    // fate: 3 is dropped, 11 gets the new status, 42 and 99 match no rule. The twenty entries give
    // five of each. The highest id is 19 * 200 + 99 = 3899, so the older file needs at least 3,900
    // members to hold them all.
    constexpr std::array<int, 4> kPlaces = {3, 11, 42, 99};
    QByteArray text;
    for (int entry = 0; entry < kWatchedCount; ++entry) {
        const int id = entry * 200 + kPlaces[entry % kPlaces.size()];
        // One ИНН per line. It is digits only, so Latin-1 loses nothing.
        text += benchMember(id, 0)[ResultsColumns::Inn].toLatin1() + "\n";
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        throw std::runtime_error("cannot write the benchmark's watch list");
}

struct TChangesRun {
    double seconds = 0;
    double cpuSeconds = 0;
    // Two meanings: runChanges puts the child's whole peak RSS here, runEndComparison only the
    // growth over the RSS before the comparison. The two are never subtracted from each other.
    long long peakKilobytes = 0;
};

double secondsOf(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

// The shipped program as a child of its own, so its peak is its own: wait4
// gives the rusage of that one child.
TChangesRun runChanges(const QString& oldPath, const QString& newPath, const QString& tablePath) {
    // The byte arrays stay in named variables because the argument list below only points into
    // them, and they must live until the spawn call is done.
    const QByteArray program = ORVANTA_CLI;
    const QByteArray oldArgument = QFile::encodeName(oldPath);
    const QByteArray newArgument = QFile::encodeName(newPath);
    const QByteArray tableArgument = QFile::encodeName(tablePath);
    // The spawn call takes non-const pointers, hence the casts, and finds the end of the list by
    // the null pointer.
    char* arguments[] = {const_cast<char*>(program.constData()), const_cast<char*>("changes"),
                         const_cast<char*>(oldArgument.constData()), const_cast<char*>(newArgument.constData()),
                         const_cast<char*>("--output"), const_cast<char*>(tableArgument.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the child's output and errors to /dev/null, so they neither mix with the benchmark's
    // report nor cost time on a terminal.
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
    // Anything but a normal exit with code 0 throws, so a crashed or refused comparison cannot
    // pass as a fast one. The wall time below runs from before the spawn to here and so includes
    // the program's start and exit.
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("orvanta-cli changes failed");
    return {static_cast<double>(timer.nsecsElapsed()) / 1e9, secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime),
            usage.ru_maxrss};
}

double megabytes(long long kilobytes) { return static_cast<double>(kilobytes) / 1024.0; }


// The comparison the run's end makes, in a child of its own so its peak is
// its own: what it adds to a run that finishes a collection.
TChangesRun runEndComparison(const QString& newPath) {
    // Only the newer file is named; the comparison has to find the older one from there, as at the
    // end of a real run. That is why each pair lies in a folder of its own.
    TChildValues values = runFigureChild({QString::fromLatin1(kComparisonRunSwitch), newPath},
                                         QStringLiteral("the end comparison's child process"), kChildTimeoutMilliseconds);
    // The child reports its whole peak and its RSS before the comparison; the difference is kept
    // as the peak.
    return {values[QStringLiteral("seconds")], values[QStringLiteral("cpu_seconds")],
            static_cast<long long>(values[QStringLiteral("peak_kb")] - values[QStringLiteral("start_kb")])};
}

QString folderFor(const QTemporaryDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    if (!QDir().mkpath(path))
        throw std::runtime_error("cannot make the collections' folder");
    return path;
}

double fileMegabytes(const QString& path) { return static_cast<double>(QFile(path).size()) / (1024.0 * 1024.0); }

// An end comparison at two sizes: the larger one's time, and how much more
// RSS it adds than the smaller one.
TFigureLines endComparisonLines(const std::array<QString, 2>& figures, const QString& what,
                                const std::array<int, 2>& sizes, const std::vector<TChangesRun>& runs,
                                double growthTarget) {
    // The runs must be in the order of the sizes, smaller first.
    const TChangesRun& small = runs.front();
    const TChangesRun& large = runs.back();
    // Each peak here is already a growth within one process, so this is how much that growth
    // itself rises with the size. If the comparison adds 12 MB at the small size and 18 MB at the
    // large one, the growth is 6 MB.
    const double growth = megabytes(large.peakKilobytes - small.peakKilobytes);
    return {{QStringLiteral("%1. %2, wall time (CPU)").arg(figures[0], what),
             QStringLiteral("%1 s (%2 s)").arg(large.seconds, 0, 'f', 2).arg(large.cpuSeconds, 0, 'f', 2),
             QStringLiteral("≤ %1 s").arg(kEndSecondsTarget), true, large.seconds <= kEndSecondsTarget},
            {QStringLiteral("%1. the RSS it adds, %2 → %3 members").arg(figures[1]).arg(sizes[0]).arg(sizes[1]),
             QStringLiteral("%1 MB → %2 MB")
                 .arg(megabytes(small.peakKilobytes), 0, 'f', 1)
                 .arg(megabytes(large.peakKilobytes), 0, 'f', 1),
             QStringLiteral("growth ≤ %1 MB").arg(growthTarget), true, growth <= growthTarget}};
}

void printRun(const QString& what, const TChangesRun& run) {
    printLine(QStringLiteral("    %1: %2 s (CPU %3 s), peak RSS %4 MB")
                  .arg(what)
                  .arg(run.seconds, 0, 'f', 2)
                  .arg(run.cpuSeconds, 0, 'f', 2)
                  .arg(megabytes(run.peakKilobytes), 0, 'f', 1));
}

}  // namespace

// Runs in the child process that runEndComparison starts. It prints its values only when the
// comparison really took place; otherwise it explains itself on stderr and exits with 1, or with 2
// for wrong arguments.
int comparisonRunChild(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s %s <results file>\n", argv[0], kComparisonRunSwitch);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const QString resultsPath = QString::fromLocal8Bit(argv[2]);
    // Read where the run reads it, at its start: none there, none watched.
    const TWatchList watch = TWatchList::load(QFileInfo(resultsPath).dir().filePath(QStringLiteral("watch.txt")));
    // Taken after the watch list is loaded, so neither the list's memory nor its reading time
    // counts towards the comparison.
    const long long startKilobytes = statusKilobytes("VmRSS:");
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    const TEndComparison end = compareAtEnd(resultsPath, watch);
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // The first log line shows whether an older collection was found and compared. Without this
    // check a comparison that gave up at once would look like a very good figure.
    if (end.logLines.isEmpty() || !end.logLines.front().startsWith(QStringLiteral("Изменения с прошлого сбора ("))) {
        std::fprintf(stderr, "the run's end compared nothing: %s\n",
                     end.logLines.isEmpty() ? "(no line)" : qPrintable(end.logLines.front()));
        return 1;
    }
    // The watch list's report is expected as the second line. Pairs without a watch.txt load an
    // empty list and need no such line.
    const bool watchedTold = end.logLines.size() > 1 && end.logLines[1].startsWith(QStringLiteral("Наблюдение: "));
    if (!watch.isEmpty() && !watchedTold) {
        std::fprintf(stderr, "the run's end said nothing of the watched organisations\n");
        return 1;
    }
    // CPU time since the process started, less what it had used before the comparison, user and
    // system time together.
    const double cpuSeconds = secondsOf(after.ru_utime) + secondsOf(after.ru_stime) - secondsOf(before.ru_utime) -
                              secondsOf(before.ru_stime);
    std::printf("peak_kb=%lld start_kb=%lld seconds=%.3f cpu_seconds=%.3f\n", statusKilobytes("VmHWM:"),
                startKilobytes, seconds, cpuSeconds);
    return 0;
}

TFigureLines changesFigure(const TBenchOptions& options) {
    printHeading(QStringLiteral("7. Comparing two collections: orvanta-cli changes, the run's end and a status "
                                "check's end"));
    printLine(QStringLiteral("Two collections with their runs' records; the newer drops 1 % of the older's members, "
                             "adds 1 %, 2 % have a new phone and 0.5 % a new status; the files are fresh in the page "
                             "cache. The shipped orvanta-cli changes in a child process (peak: its whole RSS); the "
                             "run's end comparison in a child of its own (peak: its growth over the RSS before it); "
                             "then a status check's end against a collection, with a watch list of 20 ИНН."));
    QTemporaryDir folder;
    std::vector<TChangesRun> consoleRuns;
    std::vector<TChangesRun> endRuns;
    // For each size both comparisons read the same pair of files. The console program runs first
    // and writes its table into that folder.
    for (const int count : {options.changesSmallRows, options.changesLargeRows}) {
        const QString collections = folderFor(folder, QString::number(count));
        const QString oldPath = collections + QStringLiteral("/data1.csv");
        const QString newPath = collections + QStringLiteral("/data2.csv");
        writeCollections(oldPath, newPath, count);
        const QString tablePath = collections + QStringLiteral("/console-changes.xlsx");
        consoleRuns.push_back(runChanges(oldPath, newPath, tablePath));
        endRuns.push_back(runEndComparison(newPath));
        printLine(QStringLiteral("  %1 rows each (%2 MB and %3 MB), table %4 MB:")
                      .arg(count)
                      .arg(fileMegabytes(oldPath), 0, 'f', 1)
                      .arg(fileMegabytes(newPath), 0, 'f', 1)
                      .arg(fileMegabytes(tablePath), 0, 'f', 2));
        printRun(QStringLiteral("orvanta-cli changes"), consoleRuns.back());
        printRun(QStringLiteral("the run's end, growth"), endRuns.back());
    }
    // A status check of the whole register ends in the same comparison, its
    // watch list first, after a run of hours.
    std::vector<TChangesRun> checkRuns;
    for (const int count : {options.checkComparisonSmallRows, options.checkComparisonLargeRows}) {
        // The prefix keeps these files apart from the collections above even if the same size is
        // asked for in both.
        const QString collections = folderFor(folder, QStringLiteral("check-%1").arg(count));
        const QString oldPath = collections + QStringLiteral("/data1.csv");
        const QString checkPath = collections + QStringLiteral("/check2.csv");
        writeCollections(oldPath, checkPath, count, TResultsKind::Check);
        writeWatchList(collections + QStringLiteral("/watch.txt"));
        checkRuns.push_back(runEndComparison(checkPath));
        printLine(QStringLiteral("  a collection of %1 rows (%2 MB), then a status check (%3 MB), %4 watched:")
                      .arg(count)
                      .arg(fileMegabytes(oldPath), 0, 'f', 1)
                      .arg(fileMegabytes(checkPath), 0, 'f', 1)
                      .arg(kWatchedCount));
        printRun(QStringLiteral("the check's end, growth"), checkRuns.back());
    }
    printLine(QStringLiteral("after: %1").arg(momentConditions()));
    const TChangesRun& small = consoleRuns.front();
    const TChangesRun& large = consoleRuns.back();
    // The console program's peaks are whole RSS values; subtracting them cancels what the program
    // needs at any size.
    const double growth = megabytes(large.peakKilobytes - small.peakKilobytes);
    TFigureLines lines{
        {QStringLiteral("7a. changes over two files of %1 rows, wall time (CPU)").arg(options.changesLargeRows),
         QStringLiteral("%1 s (%2 s)").arg(large.seconds, 0, 'f', 2).arg(large.cpuSeconds, 0, 'f', 2),
         QStringLiteral("≤ %1 s").arg(kSecondsTarget), true, large.seconds <= kSecondsTarget},
        {QStringLiteral("7b. its peak RSS growth %1 → %2 rows")
             .arg(options.changesSmallRows)
             .arg(options.changesLargeRows),
         QStringLiteral("%1 MB (peak %2 MB)").arg(growth, 0, 'f', 1).arg(megabytes(large.peakKilobytes), 0, 'f', 1),
         QStringLiteral("≤ %1 MB").arg(kGrowthTargetMegabytes), true, growth <= kGrowthTargetMegabytes}};
    const TFigureLines end = endComparisonLines(
        {QStringLiteral("7c"), QStringLiteral("7d")},
        QStringLiteral("the run's end comparison, %1-member collections").arg(options.changesLargeRows),
        {options.changesSmallRows, options.changesLargeRows}, endRuns, kGrowthTargetMegabytes);
    // 7d's allowance per member: an index entry per link, never a row.
    const double checkGrowthTarget = kGrowthTargetMegabytes *
                                     (options.checkComparisonLargeRows - options.checkComparisonSmallRows) /
                                     (options.changesLargeRows - options.changesSmallRows);
    const TFigureLines checkEnd = endComparisonLines(
        {QStringLiteral("7e"), QStringLiteral("7f")},
        QStringLiteral("the comparison at a status check's end, a %1-member collection and the check, %2 watched")
            .arg(options.checkComparisonLargeRows)
            .arg(kWatchedCount),
        {options.checkComparisonSmallRows, options.checkComparisonLargeRows}, checkRuns, checkGrowthTarget);
    lines.insert(lines.end(), end.begin(), end.end());
    lines.insert(lines.end(), checkEnd.begin(), checkEnd.end());
    return lines;
}
