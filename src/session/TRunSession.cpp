#include "session/TRunSession.h"

#include "platform/QtPlatform.h"
#include "scraping/TScrapeRun.h"
#include "scraping/TStatusCheck.h"
#include "session/RunLog.h"

#include <functional>

namespace {

// An office computer nobody touches would go to sleep in the middle of a run
// of hours: the request lasts as long as the run, on the run's thread.
class TAwakeWhileRunning {
public:
    explicit TAwakeWhileRunning(std::function<void(bool)> keepAwake) : m_keepAwake(std::move(keepAwake)) {
        if (m_keepAwake)
            m_keepAwake(true);
    }
    ~TAwakeWhileRunning() {
        if (m_keepAwake)
            m_keepAwake(false);
    }
    TAwakeWhileRunning(const TAwakeWhileRunning&) = delete;
    TAwakeWhileRunning& operator=(const TAwakeWhileRunning&) = delete;

private:
    std::function<void(bool)> m_keepAwake;
};

}  // namespace

TRunSession::TRunSession(TRunEnvironment environment, TRunKind kind)
    : m_environment(std::move(environment)), m_kind(kind) {}

TRunOutcome TRunSession::execute(TRegisterTransport& transport, TRunReports& reports) {
    const TAwakeWhileRunning awake(m_environment.keepSystemAwake);
    if (m_kind == TRunKind::StatusCheck)
        return TStatusCheck(transport, reports, m_control, m_environment).execute();
    return TScrapeRun(transport, reports, m_control, m_environment).execute();
}

QString TRunSession::stop() {
    m_control.resumeAndStop();
    return QStringLiteral("Останавливаем работу");
}

QString TRunSession::logFilePath() {
    if (m_logPath.isEmpty()) {
        m_logPath = takeLogFile(m_environment.programFolder, tickCountAsSigned());
    }
    return m_logPath;
}
