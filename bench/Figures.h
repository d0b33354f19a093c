#pragma once

#include <QString>

#include <vector>

// Sizes of the benchmark's runs; a smoke run makes them small.
struct TBenchOptions {
    int engineMembers = 2000;
    int engineRounds = 21;
    int latencyMembers = 200;
    int memorySmallMembers = 2000;
    int memoryLargeMembers = 20000;
    int logSmallLines = 1000;
    int logLargeLines = 100000;
    double rowMinSeconds = 0.5;
    int tableRows = 20000;
    int changesSmallRows = 10000;
    int changesLargeRows = 100000;
    // The comparison at a status check's end, up to the register's size.
    int checkComparisonSmallRows = 20000;
    int checkComparisonLargeRows = 200000;
    // The register simulated at the real pace: full pages of 20 members.
    int registerSros = 6;
    int registerPagesPerSro = 6;

    static TBenchOptions quick();
};

// One line of the closing table: what was measured against which target.
struct TFigureLine {
    QString figure;
    QString measured;
    QString target;
    // False for figures that have no target.
    bool hasTarget = true;
    bool met = false;
};

using TFigureLines = std::vector<TFigureLine>;

TFigureLines engineOverheadFigure(const TBenchOptions& options);
TFigureLines latencyFigure(const TBenchOptions& options);
TFigureLines memoryFigure(const TBenchOptions& options);
TFigureLines logAppendFigure(const TBenchOptions& options);
TFigureLines rowCostFigure(const TBenchOptions& options);
TFigureLines tableFigure(const TBenchOptions& options);
TFigureLines changesFigure(const TBenchOptions& options);
TFigureLines answerMemoryFigure(const TBenchOptions& options);
TFigureLines registerFigure(const TBenchOptions& options);

// Kilobytes of a "VmHWM:"-style line of this process's /proc/self/status;
// -1 where there is none.
long long statusKilobytes(const char* name);

// The child process of the memory figure: one run in the real window.
int memoryRunChild(int argc, char** argv);
inline constexpr const char* kMemoryRunSwitch = "--memory-run";

// The child process of the table figure: one results file made into its table.
int tableRunChild(int argc, char** argv);
inline constexpr const char* kTableRunSwitch = "--table-run";

// The child process of the large answer's figure: one answer read.
int answerRunChild(int argc, char** argv);
inline constexpr const char* kAnswerRunSwitch = "--answer-run";

// The child process of the comparisons' figure: the comparison a run's end
// makes, over the collection a results file ends.
int comparisonRunChild(int argc, char** argv);
inline constexpr const char* kComparisonRunSwitch = "--comparison-run";

// Prints a figure's heading with the moment's conditions.
void printHeading(const QString& title);
// Prints a line and flushes, so progress shows while a figure runs.
void printLine(const QString& text);
