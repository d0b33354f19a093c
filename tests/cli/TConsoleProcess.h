#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

class TFakeRegister;

// How orvanta-cli ended, and what it wrote.
struct TConsoleResult {
    int exitCode = -1;
    // Ended by a signal, or not at all within the time limit.
    bool abnormal = false;
    QByteArray output;
    QByteArray error;

    QString errorText() const { return QString::fromUtf8(error); }
};

// orvanta-cli as a process: the shipped program, or the same program over the
// loopback register (the tests' own build, which takes the register's base
// URL and CA file first). Runs in the given working folder.
class TConsoleProcess {
public:
    static TConsoleProcess shipped(const QStringList& arguments, const QString& workingFolder);
    static TConsoleProcess overLoopback(const TFakeRegister& fake, const QStringList& arguments,
                                        const QString& workingFolder);

    TConsoleProcess(QString program, QStringList arguments, const QString& workingFolder);
    TConsoleProcess(const TConsoleProcess&) = delete;
    TConsoleProcess& operator=(const TConsoleProcess&) = delete;
    TConsoleProcess(TConsoleProcess&&) = delete;

    // Starts it and waits until it has ended.
    TConsoleResult run();

    // For tests that act while it runs.
    QProcess& process() { return m_process; }
    void start();
    // Waits until the error stream holds the text; false after the time limit.
    bool waitForError(const QString& text);
    void interrupt();
    void sendSignal(int signal);
    TConsoleResult finish();

private:
    QProcess m_process;
    QByteArray m_error;
};
