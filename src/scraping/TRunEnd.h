#pragma once

#include <QString>

class TMemberStep;
struct TRunFacts;
struct TRunFiles;
struct TRunOutcome;
struct TRunParts;

// A collection's run ends here, however it ends (the last list done, a stop,
// a results file that takes no more rows), with these steps in this order:
// the results file closed; the summary, and after a stop how to continue;
// the run's record ended; the log saved with a note how to make the table,
// before anything slow; the table for Excel; the comparison with the
// collection before, when the run finished its collection; the results
// opened on the desktop; the bars reset; the last report.
class TRunEnd {
public:
    TRunEnd(TRunParts& parts, TRunFiles& files, TMemberStep& members, TRunFacts& facts);

    TRunOutcome finish();

private:
    void writeTable(TRunOutcome& outcome, QString& fileToOpen);

    TRunParts& m_parts;
    TRunFiles& m_files;
    TMemberStep& m_members;
    TRunFacts& m_facts;
};
