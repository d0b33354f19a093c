#include "session/TRunSession.h"

#include "platform/QtPlatform.h"
#include "scraping/TScrapeRun.h"
#include "session/RunLog.h"

TRunSession::TRunSession(TRunEnvironment environment) : m_environment(std::move(environment)) {}

TRunOutcome TRunSession::execute(TRegisterTransport& transport, TRunReports& reports) {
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
