#include "results/TResultsReader.h"

#include "platform/TFailure.h"
#include "results/ResultsLine.h"
#include "scraping/MemberRecord.h"
#include "scraping/TResultsFile.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

MemberRecord recordOf(const QString& field) {
    MemberRecord record;
    record.fields.fill(field);
    return record;
}

class TResultsReaderTest : public testing::Test {
protected:
    QString path(const QString& name) const { return m_folder.path() + QLatin1Char('/') + name; }

    QString writeBytes(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    static std::vector<TResultsRow> readAll(const QString& path, int* passedOver = nullptr) {
        TResultsReader reader(path);
        std::vector<TResultsRow> rows;
        while (std::optional<TResultsRow> row = reader.next())
            rows.push_back(std::move(*row));
        EXPECT_EQ(reader.rowsRead(), static_cast<int>(rows.size()));
        if (passedOver != nullptr)
            *passedOver = reader.linesPassedOver();
        return rows;
    }

    QTemporaryDir m_folder;
};

// What the writer adds comes off again: the reader gives back the register's
// text, whatever the writer did to it.
TEST_F(TResultsReaderTest, UndoesExactlyWhatTheWriterAdded) {
    struct TCase {
        const char* what;
        QString inRecord;  // as MemberRecord holds it
        QString read;
    };
    const TCase cases[] = {
        {"leading zero", QStringLiteral("0105012345"), QStringLiteral("0105012345")},
        {"phone", QStringLiteral("+79161234567"), QStringLiteral("+79161234567")},
        {"phone with blanks", QStringLiteral("+7 (495) 123-45-67"), QStringLiteral("+7 (495) 123-45-67")},
        {"guarded formula", QStringLiteral("=1+1"), QStringLiteral("=1+1")},
        {"guarded at sign", QStringLiteral("@home"), QStringLiteral("@home")},
        {"guarded minus", QStringLiteral("-Строй"), QStringLiteral("-Строй")},
        {"own apostrophe", QStringLiteral("'Вектор'"), QStringLiteral("'Вектор'")},
        {"lone minus", QStringLiteral("-"), QStringLiteral("-")},
        {"doubled quotes", QStringLiteral("И. \"\"Кавычки\"\" И."), QStringLiteral("И. \"Кавычки\" И.")},
        {"semicolon", QStringLiteral("a;b"), QStringLiteral("a;b")},
        {"cyrillic", QStringLiteral("ООО «Ромашка» №1"), QStringLiteral("ООО «Ромашка» №1")},
        {"empty", QString(), QString()},
    };
    {
        TResultsFile file(path(QStringLiteral("data.csv")));
        for (const TCase& item : cases)
            file.writeRecord(recordOf(item.inRecord));
        file.close();
    }
    const std::vector<TResultsRow> rows = readAll(path(QStringLiteral("data.csv")));
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t index = 0; index < rows.size(); ++index) {
        for (const QString& field : rows[index])
            EXPECT_EQ(field, cases[index].read) << cases[index].what;
    }
}

// A row cut short is passed over and counted; the last row may lack its line
// end; a line feed without a carriage return stays inside its field.
TEST_F(TResultsReaderTest, PassesOverLinesThatAreNotWholeRows) {
    TResultsRow row;
    row.fill(QStringLiteral("x"));
    row[ResultsColumns::Link] = QStringLiteral("https://r/member/1");
    TResultsRow withLineFeed = row;
    withLineFeed[ResultsColumns::Link] = QStringLiteral("https://r/member/2\nb");
    TResultsRow last = row;
    last[ResultsColumns::Link] = QStringLiteral("https://r/member/3");
    QByteArray nineFields = resultsLineBytes(row);
    nineFields.truncate(nineFields.lastIndexOf(';'));
    const QByteArray bytes = resultsHeaderLineBytes() + "\r\n" + resultsLineBytes(row) + "\r\n" +
                             "\"cut\";\"short\r\n" + nineFields + "\r\n" + resultsLineBytes(withLineFeed) + "\r\n" +
                             resultsLineBytes(row) + "junk\r\n" + resultsLineBytes(last);
    int passedOver = 0;
    const std::vector<TResultsRow> rows = readAll(writeBytes(QStringLiteral("cut.csv"), bytes), &passedOver);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], row);
    EXPECT_EQ(rows[1], withLineFeed);
    EXPECT_EQ(rows[2], last);
    EXPECT_EQ(passedOver, 3);
}

TEST_F(TResultsReaderTest, AHeaderAloneHoldsNoRows) {
    for (const QByteArray& bytes : {resultsHeaderLineBytes() + "\r\n", resultsHeaderLineBytes()}) {
        const QString file = writeBytes(QStringLiteral("header.csv"), bytes);
        EXPECT_TRUE(readAll(file).empty());
    }
}

TEST_F(TResultsReaderTest, RefusesAFileThatIsMissingOrNotOurs) {
    const QByteArray header = resultsHeaderLineBytes();
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"missing", path(QStringLiteral("missing.csv"))},
        {"empty", writeBytes(QStringLiteral("empty.csv"), {})},
        {"another table", writeBytes(QStringLiteral("foreign.csv"), "\"a\";\"b\"\r\n\"1\";\"2\"\r\n")},
        // Saved again by a spreadsheet: the same titles, but in UTF-8.
        {"utf-8", writeBytes(QStringLiteral("utf8.csv"),
                             QString::fromStdU16String(u"\"Сокращенное наименование\";\"СРО\"").toUtf8() + "\r\n")},
        {"header with a column less",
         writeBytes(QStringLiteral("short.csv"), header.left(header.lastIndexOf(';')) + "\r\n")},
    };
    for (const auto& item : cases) {
        try {
            TResultsReader reader(item.path);
            ADD_FAILURE() << item.what << ": read";
        } catch (const TFailure& failure) {
            EXPECT_TRUE(failure.message().contains(item.path)) << item.what << ": " << failure.message().toStdString();
        }
    }
}

}  // namespace
