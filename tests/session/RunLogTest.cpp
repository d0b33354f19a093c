#include "session/RunLog.h"

#include "platform/TFailure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The tick count starts again at every boot, so a log file's name may be
// taken by an earlier run's log: that file stays, the next number is used.
TEST(RunLogTest, ALogFileTakesTheFirstFreeNumber) {
    const struct {
        qint32 tick;
        std::vector<qint32> taken;
        const char* expected;
    } cases[] = {
        {100, {}, "log-100.txt"},
        {100, {100, 101}, "log-102.txt"},
        {-5, {-5}, "log--4.txt"},
        // The signed number wraps as the tick count does.
        {INT_MAX, {INT_MAX}, "log--2147483648.txt"},
    };
    for (const auto& logCase : cases) {
        SCOPED_TRACE(logCase.expected);
        QTemporaryDir directory;
        const QString folder = directory.path() + QLatin1Char('/');
        for (const qint32 number : logCase.taken) {
            QFile earlier(folder + logFileName(number));
            ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier log\r\n");
        }
        EXPECT_EQ(takeLogFile(folder, logCase.tick), folder + QString::fromUtf8(logCase.expected));
        EXPECT_TRUE(QFile::exists(folder + QString::fromUtf8(logCase.expected)));
        for (const qint32 number : logCase.taken)
            EXPECT_EQ(bytesOf(folder + logFileName(number)), QByteArray("earlier log\r\n"));
    }
}

TEST(RunLogTest, ALogFileInAFolderThatIsNotThereFails) {
    QTemporaryDir directory;
    const QString missing = directory.path() + QStringLiteral("/missing/");
    EXPECT_THROW(takeLogFile(missing, 100), TFailure);
    EXPECT_FALSE(QDir(missing).exists());
}

}  // namespace
