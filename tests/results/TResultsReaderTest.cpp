/*
 * Feeds CSV files to TResultsReader and compares the rows, the count of lines passed over and the
 * refusals with what is expected. The files come either from TResultsFile, for the round trip, or
 * from bytes joined here, mostly out of resultsHeaderLineBytes and resultsLineBytes, which give a
 * line without its end. readAll opens a reader, calls next() until it gives nothing and takes the
 * counts after that. A file that does not begin with the whole header is refused by the
 * constructor with a TFailure that names it.
 */
#include "results/TResultsReader.h"

#include "platform/TFailure.h"
#include "results/ResultsLine.h"
#include "scraping/MemberRecord.h"
#include "results/TResultsFile.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// The same text goes into every column, so a column that writer or reader treats differently shows
// up.
MemberRecord recordOf(const QString& field) {
    MemberRecord record;
    record.fields.fill(field);
    return record;
}

class TResultsReaderTest : public testing::Test {
protected:
    QString path(const QString& name) const { return m_folder.path() + QLatin1Char('/') + name; }

    QString writeBytes(const QString& name, const QByteArray& bytes) {
        // The QFile closes when the function returns, so the bytes are written before a reader
        // opens the path. WriteOnly truncates, which lets a loop use one name for case after case.
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    static std::vector<TResultsRow> readAll(const QString& path, int* passedOver = nullptr) {
        TResultsReader reader(path);
        std::vector<TResultsRow> rows;
        // An empty optional marks the end of the file, not a bad line: bad lines are passed over
        // inside next() and show only in linesPassedOver().
        while (std::optional<TResultsRow> row = reader.next())
            rows.push_back(std::move(*row));
        // Counts the rows given out; lines passed over must not enter it.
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
        // Differs from inRecord only where the code page lost something: the fullwidth equals sign
        // is stored as a plain one, and the reader cannot bring the wide form back.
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
        {"quotes", QStringLiteral("И. \"Кавычки\" И."), QStringLiteral("И. \"Кавычки\" И.")},
        {"fullwidth equals sign", QStringLiteral("\uFF1D1+1"), QStringLiteral("=1+1")},
        {"DDE payload", QStringLiteral("-2+cmd|' /C calc'!A0"), QStringLiteral("-2+cmd|' /C calc'!A0")},
        {"own apostrophe before a formula", QStringLiteral("'=1"), QStringLiteral("'=1")},
        {"own apostrophe before a sign", QStringLiteral("'-.5"), QStringLiteral("'-.5")},
        {"semicolon", QStringLiteral("a;b"), QStringLiteral("a;b")},
        {"cyrillic", QStringLiteral("ООО «Ромашка» №1"), QStringLiteral("ООО «Ромашка» №1")},
        {"empty", QString(), QString()},
    };
    {
        TResultsFile file(path(QStringLiteral("data.csv")));
        for (const TCase& item : cases)
            file.writeRow(recordOf(item.inRecord).fields);
        file.close();
    }
    const std::vector<TResultsRow> rows = readAll(path(QStringLiteral("data.csv")));
    // Rows are matched to cases by position, so a lost row would set each later one against the
    // wrong text.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t index = 0; index < rows.size(); ++index) {
        for (const QString& field : rows[index])
            EXPECT_EQ(field, cases[index].read) << cases[index].what;
    }
}

// A row cut short is passed over and counted; the last row may lack its line
// end; a line feed inside a quoted field stays in it.
TEST_F(TResultsReaderTest, PassesOverLinesThatAreNotWholeRows) {
    TResultsRow row;
    row.fill(QStringLiteral("x"));
    row[ResultsColumns::Link] = QStringLiteral("https://r/member/1");
    TResultsRow withLineFeed = row;
    withLineFeed[ResultsColumns::Link] = QStringLiteral("https://r/member/2\nb");
    TResultsRow last = row;
    last[ResultsColumns::Link] = QStringLiteral("https://r/member/3");
    QByteArray nineFields = resultsLineBytes(row);
    // The last semicolon is the separator before the link, as the link holds none; cutting there
    // leaves nine whole, quoted fields.
    nineFields.truncate(nineFields.lastIndexOf(';'));
    // Passed over are the line with the open quote, the line of nine fields and the row with junk
    // after its closing quote. The reader has to begin again at the line after the open quote;
    // otherwise the first two would count as one.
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

// A row ends with CR LF, LF alone or the file's end (a lone CR there too); a
// line break inside a quoted field is the field's. A line equal to the header
// (two files joined into one) is no row and no fault; every other line that
// is not a row is passed over and counted once, and costs no row after it.
TEST_F(TResultsReaderTest, TakesEveryLineEndAndPassesOverOnlyWhatIsNoRow) {
    TResultsRow first;
    first.fill(QStringLiteral("x"));
    first[ResultsColumns::Link] = QStringLiteral("https://r/member/1");
    TResultsRow second = first;
    second[ResultsColumns::Link] = QStringLiteral("https://r/member/2");
    TResultsRow broken = first;
    // Each break stands between the quotes, even the CR right before the closing one, so none of
    // them may end the row or be trimmed.
    broken[ResultsColumns::Director] = QStringLiteral("Иванов\r\nИван");
    broken[ResultsColumns::Address] = QStringLiteral("Москва\nул. Тверская\r");
    const QByteArray one = resultsLineBytes(first);
    const QByteArray two = resultsLineBytes(second);
    const QByteArray header = resultsHeaderLineBytes();
    // A lone CR ends a row only at the end of the file. Between rows it ends nothing, so both rows
    // become one faulty line: no row read, one line passed over. After a field cut short inside
    // its quotes, reading resumes at the next line, and the second row survives. An empty line
    // counts as passed over; a repeated header does not.
    const struct {
        const char* what;
        QByteArray rows;  // after the header's CR LF
        std::vector<TResultsRow> read;
        int passedOver;
    } cases[] = {
        {"CR LF", one + "\r\n" + two + "\r\n", {first, second}, 0},
        {"LF alone", one + "\n" + two + "\n", {first, second}, 0},
        {"a lone CR at the end", one + "\r\n" + two + "\r", {first, second}, 0},
        {"no line end at the end", one + "\n" + two, {first, second}, 0},
        {"line breaks inside fields", resultsLineBytes(broken) + "\r\n" + two + "\n", {broken, second}, 0},
        {"two files joined", one + "\r\n" + header + "\r\n" + two + "\r\n", {first, second}, 0},
        {"joined with LF alone", one + "\n" + header + "\n" + two + "\n", {first, second}, 0},
        {"an empty line", one + "\r\n\r\n" + two + "\r\n", {first, second}, 1},
        {"a lone CR between rows", one + "\r" + two + "\r\n", {}, 1},
        {"a row cut inside a field", "\"x\";\"cut\n" + two + "\n", {second}, 1},
        {"a row cut after a field", "\"x\";\n" + two + "\r\n", {second}, 1},
        {"an open quote at the end", one + "\r\n\"x\";\"cut", {first}, 1},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        int passedOver = 0;
        const std::vector<TResultsRow> rows =
            readAll(writeBytes(QStringLiteral("ends.csv"), header + "\r\n" + item.rows), &passedOver);
        EXPECT_EQ(rows, item.read);
        EXPECT_EQ(passedOver, item.passedOver);
    }
}

// Files written under the earlier guard, which let more through and guarded
// a sign by the character after it, read back as they were written.
TEST_F(TResultsReaderTest, TakesOffTheGuardOfEitherRule) {
    // The bytes are laid down by hand, since the present writer would guard -2+cmd and could not
    // produce that line. An apostrophe comes off only before text that calls for a guard, and only
    // one of them: ''=1 gives '=1, while '+7 (495) 123 keeps its own.
    const struct {
        QByteArray stored;
        QString read;
    } cases[] = {
        {"'-.5", QStringLiteral("-.5")},
        {"'+x", QStringLiteral("+x")},
        {"'-2+cmd|' /C calc'!A0", QStringLiteral("-2+cmd|' /C calc'!A0")},
        {"-2+cmd|' /C calc'!A0", QStringLiteral("-2+cmd|' /C calc'!A0")},
        {"'=1", QStringLiteral("=1")},
        {"''=1", QStringLiteral("'=1")},
        {"'+7 (495) 123", QStringLiteral("'+7 (495) 123")},
        {"'\xC2\xE5\xEA\xF2\xEE\xF0'", QStringLiteral("'Вектор'")},
    };
    QByteArray bytes = resultsHeaderLineBytes() + "\r\n";
    for (const auto& item : cases) {
        QByteArray line;
        // A semicolon goes before each column but the first. No stored text holds a double quote,
        // so none needs doubling.
        for (int column = 0; column < ResultsColumns::Count; ++column)
            line += (column == 0 ? "\"" : ";\"") + item.stored + '"';
        bytes += line + "\r\n";
    }
    const std::vector<TResultsRow> rows = readAll(writeBytes(QStringLiteral("guards.csv"), bytes));
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t index = 0; index < rows.size(); ++index)
        EXPECT_EQ(rows[index][ResultsColumns::ShortName], cases[index].read) << cases[index].stored.toStdString();
}

TEST_F(TResultsReaderTest, AHeaderAloneHoldsNoRows) {
    // The header must be accepted with its line end and without it.
    for (const QByteArray& bytes : {resultsHeaderLineBytes() + "\r\n", resultsHeaderLineBytes()}) {
        const QString file = writeBytes(QStringLiteral("header.csv"), bytes);
        EXPECT_TRUE(readAll(file).empty());
    }
}

TEST_F(TResultsReaderTest, RefusesAFileThatIsMissingOrNotOurs) {
    const QByteArray header = resultsHeaderLineBytes();
    const struct {
        const char* what;
        // writeBytes creates each file while the table is being initialised; only the first path
        // is left without one.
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
            // The refusal must come from the constructor, as next() is not called here.
            TResultsReader reader(item.path);
            // Records the failure without leaving the test, so the remaining files are tried too.
            ADD_FAILURE() << item.what << ": read";
        } catch (const TFailure& failure) {
            EXPECT_TRUE(failure.message().contains(item.path)) << item.what << ": " << failure.message().toStdString();
        }
    }
}

}  // namespace
