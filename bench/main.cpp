// The benchmarks: the figures measured side by side in one invocation, each
// printed with the machine's conditions, then a table of figures and targets.
//
//   bench_orvanta            every figure at full size (a few minutes)
//   bench_orvanta --quick    small sizes, to check the benchmark itself works
//   bench_orvanta 1 4 10     only the figures named (1 to 8 and 10)

#include "Figures.h"
#include "MachineConditions.h"

#include "support/TCurlGlobal.h"

#include <QApplication>
#include <QDateTime>

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <set>

// Fields not set here keep the defaults of TBenchOptions.
TBenchOptions TBenchOptions::quick() {
    TBenchOptions options;
    options.engineMembers = 200;
    options.engineRounds = 1;
    options.latencyMembers = 20;
    options.memorySmallMembers = 100;
    options.memoryLargeMembers = 400;
    options.logSmallLines = 1000;
    options.logLargeLines = 5000;
    options.rowMinSeconds = 0.05;
    options.tableRows = 1000;
    options.changesSmallRows = 1000;
    options.changesLargeRows = 5000;
    // The watched organisations are among the first 4,000 members.
    options.checkComparisonSmallRows = 4000;
    options.checkComparisonLargeRows = 20000;
    options.registerSros = 2;
    options.registerPagesPerSro = 2;
    return options;
}

// Flushed line by line, so progress shows at once even when stdout is a pipe or a file, where it
// would otherwise sit in the buffer.
void printLine(const QString& text) {
    std::printf("%s\n", qPrintable(text));
    std::fflush(stdout);
}

// The conditions are taken anew for each heading, as the machine's load may change between
// figures.
void printHeading(const QString& title) {
    printLine(QString());
    printLine(QStringLiteral("== %1").arg(title));
    printLine(QStringLiteral("%1, %2").arg(QDateTime::currentDateTime().toString(Qt::ISODate), momentConditions()));
}

int main(int argc, char** argv) {
    // The child switches come before any set-up, so a child's memory is not raised by libcurl or
    // QApplication, and tableRunChild can create its own application object, of which Qt allows
    // one per process.
    if (argc > 1 && std::strcmp(argv[1], kMemoryRunSwitch) == 0)
        return memoryRunChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kTableRunSwitch) == 0)
        return tableRunChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kAnswerRunSwitch) == 0)
        return answerRunChild(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kComparisonRunSwitch) == 0)
        return comparisonRunChild(argc, argv);

    // The window's figures need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const TCurlGlobal curlGlobal;
    // Qt sees the program name alone, not the figure numbers. It keeps a reference to this count,
    // so the variable must outlive the application object.
    int qtArgumentCount = 1;
    QApplication application(qtArgumentCount, argv);

    // Figure 9, the Windows program under Wine, is tools/bench.sh's own.
    const std::map<int, std::function<TFigureLines(const TBenchOptions&)>> figures = {
        {1, engineOverheadFigure}, {2, latencyFigure}, {3, memoryFigure},  {4, logAppendFigure},
        {5, rowCostFigure},        {6, tableFigure},   {7, changesFigure}, {8, answerMemoryFigure},
        {10, registerFigure}};
    TBenchOptions options;
    std::set<int> chosen;
    for (int index = 1; index < argc; ++index) {
        // The order of arguments does not matter, since --quick replaces the options and leaves
        // the chosen figures alone. Text that is no number becomes 0 through atoi, which is not in
        // the map, so it ends in the usage message, as 9 does.
        if (std::strcmp(argv[index], "--quick") == 0)
            options = TBenchOptions::quick();
        else if (const int figure = std::atoi(argv[index]); figures.contains(figure))
            chosen.insert(figure);
        else {
            std::fprintf(stderr, "usage: %s [--quick] [figure number...]\n", argv[0]);
            return 2;
        }
    }

    printLine(QStringLiteral("Benchmarks, %1").arg(QDateTime::currentDateTime().toString(Qt::ISODate)));
    printLine(machineDescription());

    TFigureLines table;
    bool failed = false;
    // The map runs in ascending order whatever the command line said, and a figure named twice
    // runs once: "10 4 4" gives 4, then 10. With none named, all of them run.
    for (const auto& [number, figure] : figures) {
        if (!chosen.empty() && !chosen.contains(number))
            continue;
        // One figure's exception does not cost the others their results; the failed one adds no
        // lines to the table, but the exit code remembers it.
        try {
            const TFigureLines lines = figure(options);
            table.insert(table.end(), lines.begin(), lines.end());
        } catch (const std::exception& failure) {
            printLine(QStringLiteral("figure %1 failed: %2").arg(number).arg(QString::fromLocal8Bit(failure.what())));
            failed = true;
        }
    }

    printLine(QString());
    printLine(QStringLiteral("| Figure | Measured | Target | |"));
    printLine(QStringLiteral("|---|---|---|---|"));
    bool missed = false;
    for (const TFigureLine& line : table) {
        // A line without a target gets an empty verdict, and its met flag is ignored.
        const QString verdict = !line.hasTarget ? QString() : line.met ? QStringLiteral("met") : QStringLiteral("MISSED");
        missed = missed || (line.hasTarget && !line.met);
        printLine(QStringLiteral("| %1 | %2 | %3 | %4 |").arg(line.figure, line.measured, line.target, verdict));
    }
    // A failed figure outranks a missed target: with both, the code is 2. A caller can thus tell
    // an incomplete run from a complete one that was too slow, which gives 1.
    return failed ? 2 : missed ? 1 : 0;
}
