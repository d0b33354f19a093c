#pragma once

class TListFieldsStep;
struct TRunFacts;
struct TRunFiles;
struct TRunOutcome;
struct TRunParts;

// A status check ends here, however it ends, with these steps in this
// order: the check's file closed; the summary, and after a stop that the
// check compares nothing; the record ended; the log saved before anything
// slow; the comparison with the newest finished collection or check that
// shares a list (not after a stop); the changes table opened on the
// desktop, when there is one; the bars reset; the last report. A check
// writes no table of its own.
class TCheckEnd {
public:
    TCheckEnd(TRunParts& parts, TRunFiles& files, TListFieldsStep& members, TRunFacts& facts);

    TRunOutcome finish();

private:
    TRunParts& m_parts;
    TRunFiles& m_files;
    TListFieldsStep& m_members;
    TRunFacts& m_facts;
};
