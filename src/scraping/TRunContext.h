#pragma once

#include "scraping/TRunEnvironment.h"

#include <QString>
#include <cstdint>
#include <functional>

class TRegisterTransport;
class TRunControl;
class TRunReports;

// Unwinds a run to its end steps from wherever a stop is noticed.
struct TStopRun {};

// What every step of one run shares: the transport it asks the register
// through, the reports, the window's stop and pause, the environment; and
// the points where a step holds for a pause or ends for a stop. Run's
// thread only.
class TRunContext {
public:
    TRunContext(TRegisterTransport& transport, TRunReports& reports, TRunControl& control,
                TRunEnvironment environment);

    TRegisterTransport& transport() { return m_transport; }
    TRunReports& reports() { return m_reports; }
    TRunControl& control() { return m_control; }
    const TRunEnvironment& environment() const { return m_environment; }
    std::uint32_t now() const { return m_environment.tickCount(); }

    void log(const QString& text);

    // Immediately before a request: held while paused, ended by a stop.
    void holdBeforeRequest();
    // Throws TStopRun once a stop is requested.
    void endIfStopped();
    // Sleeps in steps short enough for a stop to be noticed at once and a
    // pause to hold the wait, for as long as waiting() says; then ends the
    // run if it was stopped.
    void waitWhile(const std::function<bool()>& waiting);

    bool stopped() const { return m_stopped; }

    // The front end may hand the transport to someone else once it learns the
    // end, and the control may go with the run: the last report of a run.
    void endReports();

private:
    TRegisterTransport& m_transport;
    TRunReports& m_reports;
    TRunControl& m_control;
    TRunEnvironment m_environment;
    bool m_stopped = false;
};
