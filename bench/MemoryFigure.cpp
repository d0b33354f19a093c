/*
 * Measures the peak memory of a whole run by giving each list size a process of its own, since a
 * peak never falls again within one process. The parent serves the fake register and starts the
 * children; a child drives the real window, reads its own memory from /proc and prints the results
 * as name=value words. The parent turns these back into a TChildRun, so the names printed and the
 * names looked up must stay the same. The two runs then give the peak at the large size and the
 * growth between the sizes.
 */
#include "BenchModel.h"
#include "Figures.h"
#include "FigureChild.h"
#include "MachineConditions.h"

#include "TBenchWindow.h"

#include "support/TCurlGlobal.h"
#include "support/TFakeRegister.h"

#include "results/ResultsTable.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace {

// Covers a child's whole life, from its start to its exit.
constexpr int kChildTimeoutMilliseconds = 15 * 60 * 1000;

// A file that cannot be opened counts as empty, which makes the log's size and line count zero.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What one child reported. The start value is the memory in use just before the run, the peak the
// highest the process ever reached.
struct TChildRun {
    long long peakKilobytes = 0;
    long long startKilobytes = 0;
    long long logUtf16Bytes = 0;
    long long logLines = 0;
    long long rows = 0;
    double seconds = 0;
    bool table = false;
};

TChildRun runChild(const TFakeRegister& fakeRegister, const TBenchList& list) {
    // The offscreen platform lets the child show its window without a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The order must match what memoryRunChild reads: the switch is argv[1], then base URL, CA
    // file, page address and member count as argv[2] to argv[5].
    TChildValues values = runFigureChild({QString::fromLatin1(kMemoryRunSwitch), fakeRegister.baseUrl(),
                                          fakeRegister.caFile(), list.pageAddress(fakeRegister.baseUrl()),
                                          QString::number(list.memberCount)},
                                         QStringLiteral("the memory run's child process"), kChildTimeoutMilliseconds,
                                         environment);
    TChildRun result;
    // A name the child did not print reads as 0 here, which the checks below turn into an error
    // for the table and the peak. Kilobyte counts pass through double without loss.
    result.peakKilobytes = static_cast<long long>(values[QStringLiteral("peak_kb")]);
    result.startKilobytes = static_cast<long long>(values[QStringLiteral("start_kb")]);
    result.logUtf16Bytes = static_cast<long long>(values[QStringLiteral("log_utf16_bytes")]);
    result.logLines = static_cast<long long>(values[QStringLiteral("log_lines")]);
    result.rows = static_cast<long long>(values[QStringLiteral("rows")]);
    result.seconds = values[QStringLiteral("seconds")];
    result.table = values[QStringLiteral("table")] == 1;
    if (!result.table)
        throw std::runtime_error("the memory run left no table for Excel");
    // A run that wrote fewer rows would have used less memory and flattered the figure, so 1999
    // rows of 2000 is an error. A peak of -1, where /proc gave none, is refused as well.
    if (result.peakKilobytes <= 0 || result.rows != list.memberCount)
        throw std::runtime_error(QStringLiteral("the memory run wrote %1 rows of %2")
                                     .arg(result.rows)
                                     .arg(list.memberCount)
                                     .toStdString());
    return result;
}

double megabytes(long long kilobytes) { return static_cast<double>(kilobytes) / 1024.0; }

}  // namespace

// Kilobytes of a "VmHWM:"-style line of /proc/self/status.
long long statusKilobytes(const char* name) {
    // "self" is the process that makes the call, so a child has to read its own values.
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // The name includes its colon: for "VmHWM:" the line "VmHWM:   102400 kB" leaves "102400
        // kB", and the first word gives 102400.
        if (line.startsWith(name))
            return line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').front().toLongLong();
    }
    return -1;
}

TFigureLines memoryFigure(const TBenchOptions& options) {
    printHeading(QStringLiteral("3. Memory: peak RSS of a run in the window, its log and its table included"));
    printLine(QStringLiteral("Each run is a fresh process: the real TMainForm shown on the offscreen platform, "
                             "interval 0, Start clicked; the register runs in this process."));
    // Lives in the parent so that the register's own memory stays out of the measured peaks.
    TFakeRegister fakeRegister;
    const TBenchList small{80, 3'000'000, options.memorySmallMembers};
    const TBenchList large{81, 4'000'000, options.memoryLargeMembers};
    addToRegister(fakeRegister, small);
    addToRegister(fakeRegister, large);

    std::vector<TChildRun> runs;
    // The order matters: below, runs[0] is the small list and runs[1] the large one.
    for (const TBenchList& list : {small, large}) {
        runs.push_back(runChild(fakeRegister, list));
        fakeRegister.clearRequests();
        const TChildRun& run = runs.back();
        printLine(QStringLiteral("  %1 members: peak RSS %2 MB (%3 MB before Start), run %4 s; saved log %5 lines, "
                                 "%6 MB as UTF-16")
                      .arg(list.memberCount)
                      .arg(megabytes(run.peakKilobytes), 0, 'f', 1)
                      .arg(megabytes(run.startKilobytes), 0, 'f', 1)
                      .arg(run.seconds, 0, 'f', 1)
                      .arg(run.logLines)
                      .arg(static_cast<double>(run.logUtf16Bytes) / (1024.0 * 1024.0), 0, 'f', 2));
    }
    // The difference cancels what both runs need alike, such as the libraries and the window.
    const long long growthKilobytes = runs[1].peakKilobytes - runs[0].peakKilobytes;
    // Bytes become kilobytes to match the peaks: if the log text grows by 4,096,000 bytes, the
    // peak may grow by 4000 KB.
    const double logGrowthKilobytes = static_cast<double>(runs[1].logUtf16Bytes - runs[0].logUtf16Bytes) / 1024.0;
    printLine(QStringLiteral("growth of the peak %1 MB; growth of the log text %2 MB (UTF-16)")
                  .arg(megabytes(growthKilobytes), 0, 'f', 2)
                  .arg(logGrowthKilobytes / 1024.0, 0, 'f', 2));
    printLine(QStringLiteral("after: %1").arg(momentConditions()));
    const double peakLarge = megabytes(runs[1].peakKilobytes);
    return {{QStringLiteral("3a. peak RSS at %1 members").arg(large.memberCount),
             QStringLiteral("%1 MB").arg(peakLarge, 0, 'f', 1), QStringLiteral("≤ 100 MB"), true, peakLarge <= 100},
            {QStringLiteral("3b. peak growth %1 → %2 members, against the log text's growth")
                 .arg(small.memberCount)
                 .arg(large.memberCount),
             QStringLiteral("%1 MB vs %2 MB").arg(megabytes(growthKilobytes), 0, 'f', 2).arg(logGrowthKilobytes / 1024.0, 0, 'f', 2),
             QStringLiteral("≤ the log's growth"), true, static_cast<double>(growthKilobytes) <= logGrowthKilobytes}};
}

int memoryRunChild(int argc, char** argv) {
    // The exit code 2 makes runFigureChild throw in the parent.
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s %s <base URL> <CA file> <page address> <members>\n", argv[0], kMemoryRunSwitch);
        return 2;
    }
    // Declared first so that it is destroyed last, after the window and the application.
    const TCurlGlobal curlGlobal;
    QApplication application(argc, argv);
    TBenchWindow window(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    window.prepare(QString::fromLocal8Bit(argv[4]));
    // Read once the window is prepared, so the cost of creating it is already included.
    const long long startKilobytes = statusKilobytes("VmRSS:");
    const TWindowRunResult run = window.run();
    // Must be read before the log is loaded below, or that copy of the text could raise the peak.
    const long long peakKilobytes = statusKilobytes("VmHWM:");

    // The saved log is the whole log, whatever the window still shows.
    const QString logText = QString::fromUtf8(fileBytes(run.logPath));
    const bool table = QFile::exists(tablePathFor(run.resultsPath));
    // QString counts UTF-16 units of two bytes, so a log of 1000 units is reported as 2000 bytes.
    // Lines are counted by their CR LF endings.
    std::printf("peak_kb=%lld start_kb=%lld log_utf16_bytes=%lld log_lines=%lld rows=%lld seconds=%.3f table=%d\n",
                peakKilobytes, startKilobytes, static_cast<long long>(logText.size()) * 2,
                static_cast<long long>(logText.count(QStringLiteral("\r\n"))), run.rows, run.seconds, table ? 1 : 0);
    return 0;
}
