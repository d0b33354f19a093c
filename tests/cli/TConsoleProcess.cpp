/*
 * Starts a console program as a child process and gathers its exit code and both output streams
 * into one result. A caller uses either run(), or start(), then waitForError() or a signal, then
 * finish(). waitForError() moves what it reads into m_error, and finish() puts that in front of
 * whatever is still unread, so the result holds the error stream whole.
 */
#include "TConsoleProcess.h"

#include "support/TFakeRegister.h"

#include <QDeadlineTimer>

#include <csignal>

namespace {
constexpr int kRunMilliseconds = 120000;
}  // namespace

TConsoleProcess TConsoleProcess::shipped(const QStringList& arguments, const QString& workingFolder) {
    return TConsoleProcess(QStringLiteral(ORVANTA_CLI), arguments, workingFolder);
}

TConsoleProcess TConsoleProcess::overLoopback(const TFakeRegister& fake, const QStringList& arguments,
                                              const QString& workingFolder) {
    return TConsoleProcess(QStringLiteral(ORVANTA_CLI_LOOPBACK), QStringList{fake.baseUrl(), fake.caFile()} + arguments,
                           workingFolder);
}

TConsoleProcess::TConsoleProcess(QString program, QStringList arguments, const QString& workingFolder) {
    m_process.setProgram(std::move(program));
    m_process.setArguments(std::move(arguments));
    m_process.setWorkingDirectory(workingFolder);
    m_process.setReadChannel(QProcess::StandardError);
}

TConsoleResult TConsoleProcess::run() {
    start();
    return finish();
}

void TConsoleProcess::start() {
    m_process.start();
    m_process.waitForStarted();
}

bool TConsoleProcess::waitForError(const QString& text) {
    const QDeadlineTimer deadline(kRunMilliseconds);
    const QByteArray wanted = text.toUtf8();
    // The search covers all the text gathered so far, so a text split between two reads is found,
    // and one that was read earlier returns true at once.
    while (!m_error.contains(wanted)) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            return false;
        }
        m_process.waitForReadyRead(100);
        m_error += m_process.readAllStandardError();
    }
    return true;
}

void TConsoleProcess::interrupt() { sendSignal(SIGINT); }

void TConsoleProcess::sendSignal(int signal) { ::kill(static_cast<pid_t>(m_process.processId()), signal); }

TConsoleResult TConsoleProcess::finish() {
    TConsoleResult result;
    if (!m_process.waitForFinished(kRunMilliseconds)) {
        m_process.kill();
        // kill() only sends the signal; this second wait lets the process end before its exit
        // status and streams are read below.
        m_process.waitForFinished();
        result.abnormal = true;
    }
    result.abnormal = result.abnormal || m_process.exitStatus() != QProcess::NormalExit;
    result.exitCode = m_process.exitCode();
    result.output = m_process.readAllStandardOutput();
    result.error = m_error + m_process.readAllStandardError();
    return result;
}
