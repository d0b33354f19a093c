// orvanta-cli whose HTTP client cannot be set up (a libcurl that refuses a
// setting): a message and exit code 2, never a crash. In process, since the
// programs' entries always set the client up right.
#include "cli/TConsoleProgram.h"

#include "support/QtPrinters.h"
#include "support/TCurlGlobal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

const TCurlGlobal curlGlobal;

// The error stream goes to a file while the object lives.
class TCapturedErrorStream {
public:
    explicit TCapturedErrorStream(const QString& path) : m_path(path), m_saved(dup(STDERR_FILENO)) {
        const int file = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~TCapturedErrorStream() { restore(); }
    TCapturedErrorStream(const TCapturedErrorStream&) = delete;
    TCapturedErrorStream& operator=(const TCapturedErrorStream&) = delete;

    QString text() {
        restore();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QString m_path;
    int m_saved;
};

TEST(TConsoleSetupTest, AClientThatCannotBeSetUpEndsWithAMessage) {
    const QTemporaryDir folder;
    TConsoleSetup setup;
    setup.baseUrl = QStringLiteral("https://127.0.0.1:9");
    setup.httpSettings.connectTimeoutSeconds = -1;
    const QStringList commands[] = {
        {"orvanta-cli", "run", "--out-dir", folder.path(), setup.baseUrl + "/sro/78/member/list"},
        {"orvanta-cli", "load-links", "--output", folder.filePath("ссылки.txt")},
    };
    for (const QStringList& arguments : commands) {
        SCOPED_TRACE(arguments.at(1).toStdString());
        TCapturedErrorStream errors(folder.filePath("errors.txt"));
        const int exitCode = TConsoleProgram(setup).execute(arguments);
        const QString text = errors.text();

        EXPECT_EQ(exitCode, ConsoleExitCode::NotStarted);
        EXPECT_TRUE(text.startsWith(QStringLiteral("orvanta-cli: Не удалось подготовить соединение с реестром (настройка HTTP-клиента: ")))
            << text.toStdString();
        EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("data*.csv"), QStringLiteral("ссылки.txt")}).isEmpty());
    }
}

}  // namespace
