#pragma once

#include <QString>
#include <QStringList>

// The run's report operations, seen from the run. The window-side
// implementation carries each onto the UI thread and waits for it; tests
// record them.
class TRunReports {
public:
    virtual ~TRunReports() = default;

    // The run is starting: the log is cleared and lists the address lines,
    // the address list and Start are disabled. Returns the address lines as
    // they stand now; the run works on this copy.
    virtual QStringList runStarting() = 0;

    // The run has ended: the log is closed off and saved, the controls enabled.
    // The last report of every run.
    virtual void runEnded() = 0;

    // The run's end steps go on with something slow (the table): the log as
    // it stands is saved now, so a process ended meanwhile (a close deadline)
    // still leaves it. The note closes the file off until runEnded() saves
    // the whole log over it; it is no line of the log itself. runEnded()
    // saves to the same file.
    virtual void saveLogSoFar(const QString& note) = 0;

    virtual void addLogLine(const QString& text) = 0;
    virtual void updateProgress(qint32 position, qint32 maximum) = 0;
    virtual void updateStagesProgress(qint32 position, qint32 maximum) = 0;

    // A member-list page is about to be requested. For a front end that shows
    // where the run is; the window has no place for it.
    virtual void loadingPage(const QString& /*address*/, qint32 /*page*/) {}

    // Watched organisations whose status changed or that left, a line each,
    // told once before the run's last report. For a front end that puts them
    // in front of the user; the console's log has them already.
    virtual void watchedChanged(const QStringList& /*alerts*/) {}
};
