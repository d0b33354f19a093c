#pragma once

#include "scraping/TListReading.h"

#include <vector>

class TMemberStep;
class TRunContext;
class TRunFailures;
class TRunProgress;
struct TRunFacts;
struct TRunFiles;
struct TRunOutcome;

// A collection's run ends here, however it ends (the last list done, a stop,
// a results file that takes no more rows), with these steps in this order:
// the results file closed; the summary, and after a stop how to continue;
// the run's record ended; the log saved with a note how to make the table,
// before anything slow; the table for Excel; the comparison with the
// collection before, when the run finished its collection; the results
// opened on the desktop; the bars reset; the last report.
class TRunEnd {
public:
    TRunEnd(TRunContext& context, TRunFiles& files, TRunFailures& failures, TMemberStep& members,
            TRunProgress& progress, TRunFacts& facts);

    TRunOutcome finish(std::vector<TListReading> lists);

private:
    void writeTable(TRunOutcome& outcome, QString& fileToOpen);
    void openResults(const QString& path);

    TRunContext& m_context;
    TRunFiles& m_files;
    TRunFailures& m_failures;
    TMemberStep& m_members;
    TRunProgress& m_progress;
    TRunFacts& m_facts;
};
