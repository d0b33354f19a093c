#pragma once

#include <QString>

class TRunContext;
struct TRunFacts;
struct TRunFiles;
struct TRunOutcome;
struct TRunParts;

// The end steps a collection's run and a status check take alike; TRunEnd
// and TCheckEnd put them in their own order around their own steps.

// The results (or check) file closed, and what the outcome knows by then:
// the rows, the stop, the lists and the failures, a file that did not close
// whole being one more.
TRunOutcome closeResultsFile(TRunParts& parts, TRunFiles& files, int rowsWritten);

// The record's stop and end, to be written before anything slow: a run the
// close cuts off afterwards is still known as ended.
void recordRunEnd(TRunFiles& files, TRunFacts& facts, const TRunOutcome& outcome, bool cutShort);

// The comparison with the collection (or check) before, its lines logged;
// the outcome takes the watch alerts and, when the comparison failed, that a
// table is missing. Returns the table of changes, empty when none was made.
QString compareWithEarlier(TRunContext& context, const TRunFiles& files, TRunOutcome& outcome);

// The desktop's "open" of a file the run wrote. Whatever the desktop
// answers, the end steps go on; the system shows a file no program takes in
// its folder.
void openOnDesktop(TRunContext& context, const QString& path);

// The watched organisations that changed for the window's box, the bars
// reset, and the run's last report.
void reportRunEnd(TRunParts& parts, const TRunOutcome& outcome);
