/*
 * Checks the small platform services: sleeping and the tick counter, the program's folder,
 * timestamps, splitting into lines, and text files. The text file tests write and read real files
 * in temporary folders, so that encoding, byte order mark and failures are seen as they are on
 * disk. Expected dates are built from the system locale and not written out.
 */
#include "platform/Platform.h"
#include "platform/QtPlatform.h"
#include "platform/TFailure.h"
#include "platform/TextFile.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(PlatformTest, SleepAndTickCountAgree) {
    const std::uint32_t before = tickCount();
    const auto started = std::chrono::steady_clock::now();
    sleepMilliseconds(120);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(120));
    // The limit is 10 ms under the sleep, to allow for a coarse counter. The unsigned difference
    // stays right when 32 bits wrap: from 0xFFFFFFF0 to 0x68 is 120.
    EXPECT_GE(static_cast<std::uint32_t>(tickCount() - before), 110u);
}

TEST(PlatformTest, ExecutableFolderEndsWithSeparator) {
    const QString folder = programFolder();
    // Stops the test here if it fails, because the file name below is appended without a
    // separator.
    ASSERT_TRUE(folder.endsWith('/'));
    EXPECT_TRUE(QDir(folder).exists());
    // Ties the test to the name of its own executable: renaming the test_platform target means
    // changing this line.
    EXPECT_TRUE(QFile::exists(folder + "test_platform"));
}

TEST(PlatformTest, TimestampLeavesOutTheTimeAtMidnightOnly) {
    const QLocale locale = QLocale::system();
    const QDate date(2026, 12, 16);
    const QString shortDate = locale.toString(date, QLocale::ShortFormat);

    EXPECT_EQ(timestamp(QDateTime(date, QTime(0, 0, 0))), shortDate);
    // Half a second past midnight still gives the bare date, while one whole second, in the last
    // check of this test, does not.
    EXPECT_EQ(timestamp(QDateTime(date, QTime(0, 0, 0, 500))), shortDate) << "milliseconds do not count";

    const QString afternoon = timestamp(QDateTime(date, QTime(14, 5, 9)));
    EXPECT_TRUE(afternoon.startsWith(shortDate + " ")) << afternoon.toStdString();
    // Neither "05" nor "09" is expected from a date of 16.12.2026, so they must come from the
    // time. The hour is not checked, as a 12-hour locale shows 2 for 14.
    EXPECT_TRUE(afternoon.contains("05")) << afternoon.toStdString();
    EXPECT_TRUE(afternoon.contains("09")) << "the long format keeps the seconds: " << afternoon.toStdString();
    const QDateTime utc(date, QTime(14, 5, 9), Qt::UTC);
    EXPECT_FALSE(timestamp(utc).contains("UTC")) << "no time-zone name";

    EXPECT_NE(timestamp(QDateTime(date, QTime(0, 0, 1))), shortDate);
}

struct TSplitCase {
    QString text;
    QStringList lines;
};

TEST(PlatformTest, SplitLinesTakesEveryKindOfLineEnd) {
    // "\r\n" is one line end, but "\n\r" is two with an empty line between them. An end after the
    // last line adds no empty line, and an empty text has no lines.
    const TSplitCase cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\rtwo\nthree", {"one", "two", "three"}},
        {"\r\n\r\nx", {"", "", "x"}},
        {"a\n\rb", {"a", "", "b"}},
    };
    for (const TSplitCase& testCase : cases) {
        EXPECT_EQ(splitLines(testCase.text), testCase.lines) << testCase.text.toStdString();
    }
}

struct TEncodingCase {
    const char* name;
    TTextEncoding encoding;
    QByteArray mark;
};

// Writes and reads back the same text in each encoding. All rows use one path, so each write must
// also replace what the row before it left.
TEST(PlatformTest, TextFilesKeepTheirEncodingAndMark) {
    const QString text = QStringLiteral("https://reestr.orvanta.ru/sro/78/member/list\r\nСРО «Строители»\r\n");
    const TEncodingCase cases[] = {
        {"utf-8 with mark", TTextEncoding::Utf8WithMark, QByteArray("\xEF\xBB\xBF")},
        {"utf-16 le with mark", TTextEncoding::Utf16LeWithMark, QByteArray("\xFF\xFE")},
        {"utf-16 be with mark", TTextEncoding::Utf16BeWithMark, QByteArray("\xFE\xFF")},
        {"default code page", TTextEncoding::DefaultCodePage, QByteArray()},
    };
    QTemporaryDir directory;
    const QString path = directory.filePath("urls.txt");
    for (const TEncodingCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        writeTextFile(path, text, testCase.encoding);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Proves nothing for the default code page, whose mark is empty; that row rests on the
        // encoding found by reading.
        EXPECT_TRUE(bytes.startsWith(testCase.mark));
        const TTextFileContent content = readTextFile(path);
        EXPECT_EQ(content.text, text);
        EXPECT_EQ(content.encoding, testCase.encoding);
    }
}

TEST(PlatformTest, TextFileWithoutMarkIsReadInTheDefaultCodePage) {
    QTemporaryDir directory;
    const QString path = directory.filePath("urls.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xD0\xA1\xD0\xA0\xD0\x9E\r\n");  // "СРО" in UTF-8, this platform's default
    // Closing writes out what QFile has buffered; without it the read below could find an empty
    // file.
    file.close();
    const TTextFileContent content = readTextFile(path);
    EXPECT_EQ(content.text, QStringLiteral("СРО\r\n"));
    EXPECT_EQ(content.encoding, TTextEncoding::DefaultCodePage);
}

TEST(PlatformTest, TextFileFailuresNameTheFile) {
    QTemporaryDir directory;
    const QString folderInstead = directory.filePath("urls.txt");
    // A folder in the file's place makes opening fail even for a user whom file permissions do not
    // stop.
    ASSERT_TRUE(QDir().mkdir(folderInstead));
    // A try block instead of EXPECT_THROW, because the message has to be examined as well.
    try {
        readTextFile(folderInstead);
        ADD_FAILURE() << "reading a folder succeeded";
    } catch (const TFailure& failure) {
        EXPECT_TRUE(failure.message().contains(folderInstead)) << failure.message().toStdString();
    }
    EXPECT_THROW(writeTextFile(folderInstead, "x", TTextEncoding::DefaultCodePage), TFailure);
    EXPECT_THROW(readTextFile(directory.filePath("absent.txt")), TFailure);
}

}  // namespace
