/*
 * Compares the exact bytes TResultsFile leaves on disk with bytes spelled out here, so a change of
 * code page, quoting, guard or line end shows as a difference. A typical test creates a file in
 * the fixture's temporary folder, writes numberedRecord rows and compares contents() with kHeader
 * followed by the matching numberedRow bytes. The guard cases skip the file and look at
 * resultsLineBytes directly. The failure tests provoke refusals and expect a TFailure, checking
 * its message or what is left in the file.
 */
#include "results/TResultsFile.h"

#include "platform/TFailure.h"
#include "results/ResultsLine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The header as Windows-1251 bytes, with its line end.
const QByteArray kHeader = QByteArrayLiteral(
    "\"\xD1\xEE\xEA\xF0\xE0\xF9\xE5\xED\xED\xEE\xE5 \xED\xE0\xE8\xEC\xE5\xED\xEE\xE2\xE0\xED\xE8\xE5\";"
    "\"\xD1\xD0\xCE\";"
    "\"\xD1\xF2\xE0\xF2\xF3\xF1 \xF7\xEB\xE5\xED\xE0 \xD1\xD0\xCE\";"
    "\"\xC8\xCD\xCD\";"
    "\"\xC4\xE0\xF2\xE0 \xE3\xEE\xF1. \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8\";"
    "\"\xD2\xE5\xEB\xE5\xF4\xEE\xED\";"
    "\"\xC0\xE4\xF0\xE5\xF1 \xEC\xE5\xF1\xF2\xEE\xED\xE0\xF5\xEE\xE6\xE4\xE5\xED\xE8\xFF "
    "\xFE\xF0\xE8\xE4\xE8\xF7\xE5\xF1\xEA\xEE\xE3\xEE \xEB\xE8\xF6\xE0\";"
    "\"\xC3\xEE\xF0\xEE\xE4\";"
    "\"\xD0\xF3\xEA\xEE\xE2\xEE\xE4\xE8\xF2\xE5\xEB\xFC\";"
    "\"\xD1\xF1\xFB\xEB\xEA\xE0\"\r\n");

// Must stay in step with numberedRow, which spells out the bytes expected for this record: number
// 2 gives nine fields of 2 and a link ending in 2.
TResultsRow numberedRecord(int number) {
    const QString text = QString::number(number);
    return TResultsRow({text, text, text, text, text, text, text, text, text, "https://reestr.orvanta.ru/member/" + text});
}

QByteArray numberedRow(int number) {
    const QByteArray text = QByteArray::number(number);
    QByteArray row;
    // Nine fields each bring their own semicolon; the tenth, the link, follows the loop and ends
    // with CR LF instead.
    for (int i = 0; i < 9; ++i)
        row += '"' + text + "\";";
    return row + "\"https://reestr.orvanta.ru/member/" + text + "\"\r\n";
}

// A file that cannot be opened gives a marker, so the failure cannot pass for an empty file.
QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

class TResultsFileTest : public testing::Test {
protected:
    QString path(const QString& name = QStringLiteral("data-12345.csv")) const { return m_folder.filePath(name); }

    // GoogleTest builds a new fixture for each test, so the default name in path() never meets
    // another test's file.
    QTemporaryDir m_folder;
};

TEST_F(TResultsFileTest, WritesHeaderAndRowsInWindows1251WithCrLf) {
    {
        TResultsFile file(path());
        // The two ideographs become two question marks, but the emoji, a surrogate pair in UTF-16,
        // becomes one. The null string still gets its pair of quotes, so the row keeps ten fields.
        file.writeRow(TResultsRow({QStringLiteral("ООО Ёлка"), QStringLiteral("€ № — «»"),
                                 QStringLiteral("Müller"),  // best fit: no "ü" in the code page
                                 QStringLiteral("中文"), QStringLiteral("😀"), QString(), QStringLiteral("a\"b"),
                                 QStringLiteral("ё"), QStringLiteral("x;y"),
                                 QStringLiteral("https://reestr.orvanta.ru/member/1")}));
        file.writeRow(numberedRecord(2));
        file.close();
    }
    const QByteArray firstRow = QByteArrayLiteral(
        "\"\xCE\xCE\xCE \xA8\xEB\xEA\xE0\";\"\x88 \xB9 \x97 \xAB\xBB\";\"Muller\";\"??\";\"?\";\"\";\"a\"\"b\";"
        "\"\xB8\";\"x;y\";\"https://reestr.orvanta.ru/member/1\"\r\n");
    EXPECT_EQ(contents(path()), kHeader + firstRow + numberedRow(2));
}

// The best fit for the fullwidth quotation mark is a plain double quote,
// which would end the field early; the text's own quotes are doubled.
TEST_F(TResultsFileTest, QuotationMarksNeverBreakAField) {
    {
        TResultsFile file(path());
        // U+201F turns into a question mark and U+FF02 into an apostrophe, while the real quote in
        // the fifth field is doubled.
        file.writeRow(TResultsRow({QStringLiteral("ООО \u201FЛес\uFF02"), "2", "3", "4", QStringLiteral("a\"\u201Fb"), "6",
                                 "7", "8", "9", "https://reestr.orvanta.ru/member/1"}));
        file.close();
    }
    const QByteArray row = QByteArrayLiteral("\"\xCE\xCE\xCE ?\xCB\xE5\xF1'\";\"2\";\"3\";\"4\";\"a\"\"?b\";\"6\";\"7\";"
                                             "\"8\";\"9\";\"https://reestr.orvanta.ru/member/1\"\r\n");
    EXPECT_EQ(contents(path()), kHeader + row);
}

// A spreadsheet runs a cell that starts like a formula; such cells are
// written as text, with an apostrophe in front. The decision is taken on the
// bytes the file holds, after the code page's best fit; a sign passes only
// before what cannot run: a number, phones, an extension.
TEST_F(TResultsFileTest, CellsThatWouldRunAsFormulasGetAnApostrophe) {
    struct TCase {
        QString field;
        QByteArray written;
    };
    // The sign alone does not decide: -2+3 holds only digits and signs and passes, but the letter
    // in -1e3 brings the guard. An extension such as доб. 123 passes, yet a word in brackets after
    // it does not. A text with its own apostrophe gets another only if the rest would be guarded:
    // '=1 becomes ''=1, while '+7 (495) 123 stays.
    const TCase cases[] = {
        {QStringLiteral("=HYPERLINK(\"x\")"), "'=HYPERLINK(\"\"x\"\")"},
        {QStringLiteral("+cmd|' /C calc'!A0"), "'+cmd|' /C calc'!A0"},
        {QStringLiteral("-2+cmd|' /C calc'!A0"), "'-2+cmd|' /C calc'!A0"},
        {QStringLiteral("+1+cmd|' /C calc'!A0"), "'+1+cmd|' /C calc'!A0"},
        {QStringLiteral("-x"), "'-x"},
        {QStringLiteral("-1e3"), "'-1e3"},
        {QStringLiteral("@SUM(A1)"), "'@SUM(A1)"},
        {QStringLiteral("@x"), "'@x"},
        {QStringLiteral("\tx"), "'\tx"},
        {QStringLiteral("\rx"), "'\rx"},
        // Best fits: fullwidth forms and box drawing.
        {QStringLiteral("\uFF1DHYPERLINK(1)"), "'=HYPERLINK(1)"},
        {QStringLiteral("\uFF0BSUM(A1:A9)"), "'+SUM(A1:A9)"},
        {QStringLiteral("\uFF20SUM(1)"), "'@SUM(1)"},
        {QStringLiteral("\uFF0D1+cmd|'!A0"), "'-1+cmd|'!A0"},
        {QStringLiteral("\u2550 1+1"), "'= 1+1"},
        {QStringLiteral("\u2500SUM(1)"), "'-SUM(1)"},
        // Numbers and phones cannot run.
        {QStringLiteral("-2+3"), "-2+3"},
        {QStringLiteral("-5"), "-5"},
        {QStringLiteral("-12 345,67"), "-12 345,67"},
        {QStringLiteral("+7 (495) 123-45-67"), "+7 (495) 123-45-67"},
        {QStringLiteral("+7 495 123-45-67, +7 495 765-43-21"), "+7 495 123-45-67, +7 495 765-43-21"},
        {QStringLiteral("+7 (495) 123-45-67 доб. 123"), "+7 (495) 123-45-67 \xE4\xEE\xE1. 123"},
        {QStringLiteral("+7 (495) 123-45-67 ДОБ 5"), "+7 (495) 123-45-67 \xC4\xCE\xC1 5"},
        {QStringLiteral("+7 (495) 123-45-67 доб. 1 (секретарь)"),
         "'+7 (495) 123-45-67 \xE4\xEE\xE1. 1 (\xF1\xE5\xEA\xF0\xE5\xF2\xE0\xF0\xFC)"},
        {QStringLiteral("+(495) 123"), "+(495) 123"},
        {QStringLiteral("+ 7"), "+ 7"},
        {QStringLiteral("\uFF0B7 495"), "+7 495"},
        {QStringLiteral("-"), "-"},
        {QStringLiteral("+"), "+"},
        // A text's own apostrophe before what would be guarded gets one more,
        // so the text reads back as it was.
        {QStringLiteral("'=1"), "''=1"},
        {QStringLiteral("''-x"), "'''-x"},
        {QStringLiteral("'-.5"), "''-.5"},
        {QStringLiteral("'+7 (495) 123"), "'+7 (495) 123"},
        {QStringLiteral("'Вектор'"), "'\xC2\xE5\xEA\xF2\xEE\xF0'"},
        {QStringLiteral("a=b"), "a=b"},
        {QString(), ""},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.field.toStdString());
        TResultsRow fields = numberedRecord(1);
        // The same text goes to the start of the line and to its middle, so the guard is checked
        // in both places.
        fields[0] = testCase.field;
        fields[5] = testCase.field;
        const QByteArray row = resultsLineBytes(fields);
        EXPECT_TRUE(row.startsWith('"' + testCase.written + "\";")) << row.toStdString();
        // Field 5 is followed by field 6, which still holds 1; the leading semicolon keeps the
        // first field from matching here.
        EXPECT_TRUE(row.contains(";\"" + testCase.written + "\";\"1\"")) << row.toStdString();
    }
}

TEST_F(TResultsFileTest, ReplacesAnExistingFile) {
    {
        QFile old(path());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // Far longer than the header, so a file overwritten without truncation would show a tail
        // of x.
        old.write(QByteArray(10000, 'x'));
    }
    TResultsFile file(path());
    file.close();
    EXPECT_EQ(contents(path()), kHeader);
}

TEST_F(TResultsFileTest, RowsReachTheFileBeforeClose) {
    TResultsFile file(path());
    file.writeRow(numberedRecord(1));
    // Read through a second handle while the first is still open, so a row held in a buffer of the
    // process would not be seen.
    EXPECT_EQ(contents(path()), kHeader + numberedRow(1));
}

TEST_F(TResultsFileTest, RowsSurviveAnAbruptEnd) {
    const pid_t child = fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        // Never closed: the process is killed with the file open.
        auto* file = new TResultsFile(path());
        for (int number = 1; number <= 3; ++number)
            file->writeRow(numberedRecord(number));
        // SIGKILL cannot be caught, so no destructor or flush runs; only bytes already handed to
        // the kernel are left for the parent to find.
        raise(SIGKILL);
        // Reached only if the signal could not be raised. _exit skips destructors and exit
        // handlers, so the child cannot delete the folder it shares with the parent.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_EQ(contents(path()), kHeader + numberedRow(1) + numberedRow(2) + numberedRow(3));
}

// A disk that fills up in the middle of a row: the part it took is cut off
// again, so the file ends with the last complete row.
TEST_F(TResultsFileTest, ARowTheDiskTakesOnlyInPartIsCutOff) {
    // Room for the header, the first row and seven bytes more: of the second row just "2";"2"
    // fits.
    const qsizetype limit = kHeader.size() + numberedRow(1).size() + 7;
    // Writing past the limit raises SIGXFSZ, which ends the process by default; ignored, it lets
    // the write fail with EFBIG.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft limit
    // again at the end.
    rlimit limited = previous;
    limited.rlim_cur = static_cast<rlim_t>(limit);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    {
        TResultsFile file(path());
        file.writeRow(numberedRecord(1));
        EXPECT_THROW(file.writeRow(numberedRecord(2)), TFailure);
        // A second failure after the first: its part must be cut off as well, and close() must
        // still go through.
        EXPECT_THROW(file.writeRow(numberedRecord(12345678)), TFailure);
        file.close();
    }
    // Limit and handler belong to the whole process, so they are put back before other tests write
    // files.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(contents(path()), kHeader + numberedRow(1));
}

TEST_F(TResultsFileTest, CloseIsIdempotentAndLaterWritesFail) {
    TResultsFile file(path());
    file.close();
    file.close();
    // After close() a write is an error, not a silent loss, and the file keeps the header the
    // constructor wrote.
    EXPECT_THROW(file.writeRow(numberedRecord(1)), TFailure);
    EXPECT_EQ(contents(path()), kHeader);
}

TEST_F(TResultsFileTest, ReportsAFolderThatDoesNotExist) {
    const QString missing = path(QStringLiteral("no-such-folder/data.csv"));
    try {
        TResultsFile file(missing);
        FAIL() << "created";
    } catch (const TFailure& failure) {
        // Taken from strerror at run time, so the expected message follows the system's own
        // wording.
        const QString reason = QString::fromLocal8Bit(std::strerror(ENOENT));
        EXPECT_EQ(failure.message(), QStringLiteral("Не удалось создать файл %1: %2").arg(missing, reason));
    }
}

TEST_F(TResultsFileTest, ReportsAWriteThatTheSystemRefuses) {
    // A device that accepts the open and refuses every write with ENOSPC.
    const QString full = QStringLiteral("/dev/full");
    if (!QFile::exists(full))
        GTEST_SKIP() << "no /dev/full";
    try {
        // The constructor writes the header itself, so a full device is reported here, before any
        // row.
        TResultsFile file(full);
        FAIL() << "header written";
    } catch (const TFailure& failure) {
        EXPECT_EQ(failure.message(),
                  QStringLiteral("Не удалось записать файл /dev/full: на диске не осталось места. Освободите место "
                                 "на диске (удалите ненужные файлы или очистите корзину) и повторите (%1)")
                      .arg(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    }
}

}  // namespace
