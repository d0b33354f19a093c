#pragma once

#include "scraping/TRunControl.h"
#include "scraping/TRunEnvironment.h"
#include "scraping/TRunOutcome.h"

#include <QString>

class TRegisterTransport;
class TRunReports;

// What a session runs: a collection's run, or a quick check of the lists.
enum class TRunKind { Collection, StatusCheck };

// One run as a front end holds it, the same for the window and the console:
// what it starts from, its stop and pause, and its log file. The front end
// makes one per run on its own thread and sets the environment up before
// the run starts.
class TRunSession {
public:
    explicit TRunSession(TRunEnvironment environment, TRunKind kind = TRunKind::Collection);

    TRunEnvironment& environment() { return m_environment; }
    TRunControl& control() { return m_control; }

    // The run's thread. While it runs, the system is asked not to sleep; it
    // may again once the run has ended, however it ended.
    TRunOutcome execute(TRegisterTransport& transport, TRunReports& reports);

    // «стоп» in the window, Ctrl+C in the console: a paused run resumes and
    // stops in one step, so that no further request slips out. Returns what
    // the log says of it.
    QString stop();

    // The run's log file, for whichever thread saves the log: the first call
    // takes its name (log-<tick>.txt, or the next free number) by making it,
    // later calls give the same file, which each save replaces. Throws
    // TFailure.
    QString logFilePath();

private:
    TRunEnvironment m_environment;
    TRunKind m_kind;
    TRunControl m_control;
    QString m_logPath;
};
