// The progress line of orvanta-cli run on a terminal: the program's error
// stream is a pseudo-terminal, and what it shows is played back on a screen
// of that width.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "cli/TProgressLine.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kColumns = 60;

// A screen that takes text, carriage returns and line feeds, and no more.
struct TScreen {
    QStringList rows{QString()};
    int column = 0;

    void play(const QString& text) {
        for (const QChar character : text) {
            if (character == QLatin1Char('\r')) {
                column = 0;
            } else if (character == QLatin1Char('\n')) {
                rows.append(QString());
                column = 0;
            } else {
                QString& row = rows.last();
                if (row.size() <= column)
                    row.resize(column + 1, QLatin1Char(' '));
                row[column++] = character;
            }
        }
    }
    QStringList trimmedRows() const {
        QStringList trimmed;
        for (const QString& row : rows) {
            QString copy = row;
            while (copy.endsWith(QLatin1Char(' ')))
                copy.chop(1);
            trimmed.append(copy);
        }
        return trimmed;
    }
};

TEST(TConsoleProgressTest, ProgressLineStaysBelowTheLogAndIsGoneAtTheEnd) {
    TFakeRegister fake;
    addMembers(fake, 78, 25);
    const TTestFolder folder;

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios settings{};
    tcgetattr(terminal, &settings);
    // Bytes as the program wrote them, without the terminal's line-end translation.
    cfmakeraw(&settings);
    tcsetattr(terminal, TCSANOW, &settings);
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = 24;
    ioctl(master, TIOCSWINSZ, &size);

    QByteArray shown;
    std::thread reader([master, &shown] {
        char buffer[4096];
        for (;;) {
            const ssize_t length = read(master, buffer, sizeof buffer);
            if (length > 0)
                shown.append(buffer, length);
            else if (length < 0 && errno == EINTR)
                continue;
            else
                break;
        }
    });
    TConsoleProcess console = TConsoleProcess::overLoopback(
        fake, {"run", "--interval", "0", "--out-dir", folder.path(), memberListAddress(fake, 78)}, folder.path());
    console.process().setChildProcessModifier([terminal] { dup2(terminal, STDERR_FILENO); });
    const TConsoleResult result = console.run();
    // With the last writer gone, the reader comes to the end.
    close(terminal);
    reader.join();
    close(master);

    ASSERT_FALSE(result.abnormal);
    EXPECT_EQ(result.exitCode, 0);
    const QString text = QString::fromUtf8(shown);
    EXPECT_TRUE(text.contains(QStringLiteral(", стр. 2: 21 из 25"))) << text.toStdString();
    TScreen screen;
    screen.play(text);

    const QStringList logFiles = folder.files(QStringLiteral("log-*.txt"));
    ASSERT_EQ(logFiles.size(), 1);
    QStringList log = QString::fromUtf8(fileBytes(folder.path() + logFiles.front())).split(QStringLiteral("\r\n"));
    // The screen holds the log and nothing else: every progress line was
    // cleared before the next log line, the last one at the end.
    EXPECT_EQ(screen.trimmedRows(), log);

    // No progress line was wider than the screen, so none wrapped.
    for (const QString& segment : text.split(QLatin1Char('\n'))) {
        const QStringList pieces = segment.split(QLatin1Char('\r'));
        for (qsizetype index = 0; index + 1 < pieces.size(); ++index)
            EXPECT_LT(pieces.at(index).size(), kColumns) << pieces.at(index).toStdString();
    }
}

struct TProgressCase {
    const char* name;
    qint32 page;
    qint32 position;
    qint32 maximum;
    // Since the count started.
    qint64 elapsedMilliseconds;
    int columns;
    QString expected;
};

TEST(TConsoleProgressTest, LineText) {
    const QString address = QStringLiteral("https://reestr/sro/78/member/list");
    const TProgressCase cases[] = {
        {"before the totals are known", 1, 0, 0, 0, 80, address + QStringLiteral(", стр. 1")},
        {"no member done yet", 1, 0, 125, 1000, 80, address + QStringLiteral(", стр. 1: 0 из 125")},
        {"rate and time left", 2, 25, 125, 10000, 80,
         address + QStringLiteral(", стр. 2: 25 из 125, 2,5 орг./с, осталось 0:40")},
        {"over an hour left", 9, 10, 40010, 4000, 120,
         address + QStringLiteral(", стр. 9: 10 из 40010, 2,5 орг./с, осталось 4:26:40")},
        {"the address gives way, keeping its end", 2, 25, 125, 10000, 60,
         QStringLiteral("…/member/list, стр. 2: 25 из 125, 2,5 орг./с, осталось 0:40")},
        {"a screen too narrow even for the figures", 2, 25, 125, 10000, 12, QStringLiteral(", стр. 2: 2")},
    };
    for (const TProgressCase& test : cases) {
        SCOPED_TRACE(test.name);
        TProgressLine line;
        line.loadingPage(address, test.page);
        line.membersDone(0, test.maximum, 1000);
        line.membersDone(test.position, test.maximum, 1000 + test.elapsedMilliseconds);
        const QString text = line.text(1000 + test.elapsedMilliseconds, test.columns);
        EXPECT_EQ(text, test.expected);
        EXPECT_LT(text.size(), test.columns);
    }
}

}  // namespace
