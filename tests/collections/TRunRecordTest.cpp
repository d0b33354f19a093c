/*
 * Writes run records with TRunRecorder into a temporary folder and reads them back with
 * TRunRecord::read. The recorder is given the path of the results file, such as data7.csv, and its
 * record is looked for beside it as data7.run.txt. What the recorder has to complain about comes
 * through a callback into m_log, which must stay empty after a good run. Further tests cut a
 * record short, offer files that are no records, and block the place where the record would go.
 */
#include "collections/TCollection.h"
#include "collections/TRunRecorder.h"
#include "platform/TFailure.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class TRunRecordTest : public testing::Test {
protected:
    QString path(const QString& name) const { return m_folder.path() + QLatin1Char('/') + name; }

    QByteArray bytesOf(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A failed ASSERT_TRUE returns from this helper only; the calling test goes on.
    void appendBytes(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(bytes);
    }

    // GoogleTest builds a new fixture for each test, so no test meets another's files.
    QTemporaryDir m_folder;
    QStringList m_log;
};

TEST_F(TRunRecordTest, WhatTheRunRecordsIsReadBackFolded) {
    const QDateTime started = QDateTime::fromString("2026-11-01T08:00:00.000Z", Qt::ISODateWithMs);
    // Texts from the register may hold what would break a line apart.
    const QString awkwardName = QStringLiteral("СРО «Тab\tи\nстрока» \\ конец");
    {
        TRunRecorder recorder(path("data7.csv"), {" https://a/1 ", "", "https://a/2", "https://a/1"}, {"data5.csv"},
                              started, [this](const QString& line) { m_log.append(line); });
        for (int row = 0; row < 1000; ++row)
            recorder.sroSeen("https://a/1", awkwardName);
        // A second name for the same address joins the first instead of replacing it.
        recorder.sroSeen("https://a/1", QStringLiteral("СРО «Новое имя»"));
        recorder.memberMissing("https://a/1", "https://a/member/9");
        recorder.addressFinished("https://a/1", true);
        recorder.addressFinished("https://a/2", false);
        recorder.stopped();
        recorder.ended(started.addSecs(60), 12, 3);
    }
    EXPECT_TRUE(m_log.isEmpty()) << m_log.join('\n').toStdString();
    // A name repeated on every row is written once: the record grows with
    // what happened, not with the rows.
    EXPECT_EQ(bytesOf("data7.run.txt").count('\n'), 13);

    const TRunRecord record = TRunRecord::read(path("data7.run.txt"));
    EXPECT_EQ(record.resultsName, "data7.csv");
    EXPECT_EQ(record.continues, QStringList{"data5.csv"});
    EXPECT_EQ(record.started, started);
    ASSERT_TRUE(record.ended.has_value());
    EXPECT_EQ(*record.ended, started.addSecs(60));
    EXPECT_TRUE(record.stopped);
    EXPECT_EQ(record.rowsWritten, 12);
    EXPECT_EQ(record.failures, 3);
    EXPECT_EQ(record.addressSet(), (QStringList{"https://a/1", "https://a/2"}));
    // An ASSERT, since the lines below index into the list.
    ASSERT_EQ(record.addresses.size(), 2U);
    EXPECT_EQ(record.addresses[0].sroNames, (QStringList{awkwardName, QStringLiteral("СРО «Новое имя»")}));
    EXPECT_EQ(record.addresses[0].missingLinks, QStringList{"https://a/member/9"});
    EXPECT_EQ(record.addresses[0].readToEnd, std::optional<bool>(true));
    EXPECT_EQ(record.addresses[1].readToEnd, std::optional<bool>(false));
}

TEST_F(TRunRecordTest, RecordCutOffMidRunSaysHowFarTheRunGot) {
    {
        TRunRecorder recorder(path("data8.csv"), {"https://a/1", "https://a/2"}, {}, QDateTime::currentDateTime(),
                              [](const QString&) {});
        recorder.addressFinished("https://a/1", true);
    }
    // Killed while writing a line: what follows the last line end is left out.
    appendBytes("data8.run.txt", "finished\t1\tre");
    // The appended piece has no line end, so it must change nothing: the first address stays read
    // to its end and the second keeps no value, which is different from false.
    const TRunRecord record = TRunRecord::read(path("data8.run.txt"));
    EXPECT_FALSE(record.ended.has_value());
    EXPECT_FALSE(record.stopped);
    EXPECT_EQ(record.addresses[0].readToEnd, std::optional<bool>(true));
    EXPECT_FALSE(record.addresses[1].readToEnd.has_value());

    const TCollection collection = TCollection::endingWith(record);
    EXPECT_FALSE(collection.finished());
    EXPECT_EQ(collection.listsNotRead(), QStringList{"https://a/2"});
    EXPECT_EQ(collection.listsDone(), QStringList{"https://a/1"});
}

TEST_F(TRunRecordTest, WhatIsNotARecordIsRefused) {
    for (const QByteArray& bytes : {QByteArray(), QByteArray("\"Сокращенное наименование\";\"СРО\"\r\n"),
                                    QByteArray("orvanta run record 1\nstarted\t2026-11-01T08:00:00.000Z\n")}) {
        QFile file(path("x.run.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the buffered bytes; read() opens the same path on its own and could
        // otherwise find the file still empty.
        file.close();
        EXPECT_THROW(TRunRecord::read(path("x.run.txt")), TFailure) << bytes.toStdString();
    }
    EXPECT_THROW(TRunRecord::read(path("none.run.txt")), TFailure);
}

TEST_F(TRunRecordTest, RecordThatCannotBeWrittenIsLoggedOnceAndCostsOnlyItself) {
    // A folder in the record's place: nothing can be written there.
    ASSERT_TRUE(QDir(m_folder.path()).mkpath("data9.run.txt"));
    TRunRecorder recorder(path("data9.csv"), {"https://a/1"}, {}, QDateTime::currentDateTime(),
                          [this](const QString& line) { m_log.append(line); });
    recorder.addressFinished("https://a/1", true);
    recorder.ended(QDateTime::currentDateTime(), 0, 0);
    // The constructor and both calls had something to record, yet one line is logged and nothing
    // is thrown. An ASSERT, because front() needs a line to look at.
    ASSERT_EQ(m_log.size(), 1);
    EXPECT_TRUE(m_log.front().startsWith(QStringLiteral("Ошибка: Не удалось записать сведения о сборе в файл ")));
}

}  // namespace
