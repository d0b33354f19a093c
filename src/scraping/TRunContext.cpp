/*
 * Gives a run's steps their log line and their hold points, where a noticed stop sets m_stopped
 * and leaves as a thrown TStopRun.
 */
#include "scraping/TRunContext.h"

#include "register/TRegisterTransport.h"
#include "scraping/TRunControl.h"
#include "scraping/TRunReports.h"

namespace {
// A stop is noticed within this long while the run waits.
constexpr std::uint32_t kSleepStepMilliseconds = 100;
}  // namespace

TRunContext::TRunContext(TRegisterTransport& transport, TRunReports& reports, TRunControl& control,
                         TRunEnvironment environment)
    : m_transport(transport), m_reports(reports), m_control(control), m_environment(std::move(environment)) {}

void TRunContext::log(const QString& text) { m_reports.addLogLine(text); }

void TRunContext::holdBeforeRequest() {
    // The pause comes first: a stop given while the run is held is then seen before the request
    // goes out.
    m_control.holdWhilePaused();
    endIfStopped();
}

void TRunContext::endIfStopped() {
    if (m_control.stopRequested()) {
        m_stopped = true;
        throw TStopRun{};
    }
}

void TRunContext::waitWhile(const std::function<bool()>& waiting) {
    while (!m_control.stopRequested() && waiting()) {
        m_control.holdWhilePaused();
        m_environment.sleep(kSleepStepMilliseconds);
    }
    // A stop also ends the loop, so it must be told from a finished wait.
    endIfStopped();
}

void TRunContext::endReports() {
    // Detached first, since the transport may change hands once runEnded() is called.
    m_transport.cancelWhen(nullptr);
    m_reports.runEnded();
}
