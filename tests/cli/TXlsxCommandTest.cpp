// orvanta-cli xlsx: the table of an earlier results file, by the shipped program.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "scraping/MemberRecord.h"
#include "results/TResultsFile.h"
#include "support/QtPrinters.h"
#include "support/TSmallDisk.h"
#include "support/TXlsxReadBack.h"

#include <QDir>
#include <QJsonArray>
#include <QScopeGuard>
#include <QJsonObject>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/mount.h>

namespace {

// Writes results files with TResultsFile, gives them to the shipped program's xlsx command and
// reads the workbook back through TXlsxReadBack. The helpers make numbered rows, leave a file as a
// finished or interrupted run would, and look up a value on the sheet about the collection. Exit
// code 0 stands for a complete table, 1 for lines left out or a table that could not be written,
// and 2 for a request refused before any writing. The tests of a full disk and of a read-only
// folder mount file systems, and skip themselves where that is not possible.
MemberRecord member(int number) {
    MemberRecord record;
    record.fields = {QStringLiteral("ООО 'Вектор-%1'").arg(number),
                     QStringLiteral("СРО"),
                     QStringLiteral("Является членом"),
                     QStringLiteral("010501234%1").arg(number),
                     QStringLiteral("2012-05-17"),
                     QStringLiteral("+79161234567"),
                     QStringLiteral("Москва"),
                     QStringLiteral("Москва"),
                     QStringLiteral("Иванов И. И."),
                     QStringLiteral("https://reestr.orvanta.ru/member/%1").arg(number)};
    return record;
}

// A results file as a run left it: its rows, the last one without its line
// end when the run ended between the two writes.
QString writeResults(const QString& path, int rows, bool lastLineEnd) {
    {
        // The inner block ends the writer's life before the file is cut by its size below.
        TResultsFile file(path);
        for (int number = 1; number <= rows; ++number)
            file.writeRow(member(number).fields);
        file.close();
    }
    if (!lastLineEnd) {
        QFile file(path);
        // A row ends with "\r\n", so taking off two bytes removes the line end alone and leaves
        // the last row's text whole.
        EXPECT_TRUE(file.resize(file.size() - 2));
    }
    return path;
}

QString about(const QJsonObject& sheet, const QString& label) {
    for (const QJsonValue& row : sheet.value(QStringLiteral("rows")).toArray()) {
        if (row.toArray().at(0).toObject().value(QStringLiteral("value")).toString() == label)
            return row.toArray().at(1).toObject().value(QStringLiteral("value")).toVariant().toString();
    }
    return QStringLiteral("<none>");
}

TEST(TXlsxCommandTest, AnInterruptedRunsFileBecomesItsTable) {
    const struct {
        const char* what;
        QStringList options;
        QString table;
    } cases[] = {
        {"beside the results file", {}, QStringLiteral("data7.xlsx")},
        {"where --output says",
         {QStringLiteral("--output"), QStringLiteral("таблица.xlsx")},
         QStringLiteral("таблица.xlsx")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const TTestFolder folder;
        // Without its line end, the third row must still reach the table; the checks of row 3
        // below depend on this.
        writeResults(folder.path() + QStringLiteral("data7.csv"), 3, false);

        const TConsoleResult result =
            TConsoleProcess::shipped(QStringList{QStringLiteral("xlsx"), QStringLiteral("data7.csv")} + item.options,
                                     folder.path())
                .run();

        ASSERT_FALSE(result.abnormal);
        EXPECT_EQ(result.exitCode, 0) << result.errorText().toStdString();
        // Both the results file and --output are given as relative names, yet the program prints
        // the full path, taken from its current folder.
        EXPECT_EQ(result.output, (folder.path() + item.table + QLatin1Char('\n')).toUtf8());
        EXPECT_EQ(folder.files(QStringLiteral("*.xlsx")), QStringList{item.table});
        const TXlsxReadBack book = TXlsxReadBack::read(folder.path() + item.table);
        ASSERT_TRUE(book.isValid()) << book.problem().toStdString();
        const QJsonObject table = book.sheet(QStringLiteral("Организации"));
        // The heading row and three members.
        ASSERT_EQ(table.value(QStringLiteral("rows")).toArray().size(), 1 + 3);
        // Row 0 is the heading, so row 3 is the third member, the one whose line end was cut off.
        // Column 9 is the last field, the member's address, and it must be a real link in the cell
        // and not only text.
        const QJsonObject lastLink = TXlsxReadBack::cell(table, 3, 9);
        EXPECT_EQ(lastLink.value(QStringLiteral("link")).toString(),
                  QStringLiteral("https://reestr.orvanta.ru/member/3"));
        // The number begins with 0, which would be lost if the cell were written as a number.
        EXPECT_EQ(TXlsxReadBack::cell(table, 3, 3).value(QStringLiteral("value")).toString(),
                  QStringLiteral("0105012343"));
        const QJsonObject sheet = book.sheet(QStringLiteral("О сборе"));
        EXPECT_EQ(about(sheet, QStringLiteral("Файл результатов")), folder.path() + QStringLiteral("data7.csv"));
        EXPECT_EQ(about(sheet, QStringLiteral("Строк в таблице")), QStringLiteral("3"));
        // The sheet has this line only when the run's own facts are known, and here there is
        // nothing but the results file.
        EXPECT_EQ(about(sheet, QStringLiteral("Записано организаций")), QStringLiteral("<none>"))
            << "a file alone does not know its run";
    }
}

// A line that is not a whole row cannot go into the table: the rest does,
// and the program says so and ends with errors.
TEST(TXlsxCommandTest, ALineCutShortIsReportedAndTheRestIsWritten) {
    const TTestFolder folder;
    // The whole rows keep their last line end, so the broken text added next starts a line of its
    // own.
    const QString results = writeResults(folder.path() + QStringLiteral("data8.csv"), 2, true);
    QFile file(results);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // This line has its line end but too few fields and a quote that is never closed. That sets it
    // apart from the interrupted file above, where the row is whole and only the line end is gone.
    file.write("\"cut\";\"sh\r\n");
    file.close();

    const TConsoleResult result = TConsoleProcess::shipped({QStringLiteral("xlsx"), results}, folder.path()).run();

    // The table is written all the same; 1 tells the caller that it does not hold everything.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errorText().startsWith(QStringLiteral("Ошибка: в файле ") + results))
        << result.errorText().toStdString();
    EXPECT_TRUE(result.errorText().contains(QStringLiteral("не попали: 1"))) << result.errorText().toStdString();
    // With no --output, the table takes the name of the results file with .xlsx in place of .csv.
    const TXlsxReadBack book = TXlsxReadBack::read(folder.path() + QStringLiteral("data8.xlsx"));
    ASSERT_TRUE(book.isValid()) << book.problem().toStdString();
    // The heading row and the two whole rows; the broken line leaves no empty row behind.
    EXPECT_EQ(book.sheet(QStringLiteral("Организации")).value(QStringLiteral("rows")).toArray().size(), 1 + 2);
    EXPECT_EQ(about(book.sheet(QStringLiteral("О сборе")), QStringLiteral("Пропущено оборванных строк")),
              QStringLiteral("1"));
}

// A table written over an earlier one on a disk that fills: the earlier
// table stays as it was, nothing of the new one is left, and the failure is
// reported, never the path of a table that is not there.
TEST(TXlsxCommandTest, AFullDiskKeepsTheEarlierTable) {
    TSmallDisk disk(256);
    if (!disk.isMounted()) {
        GTEST_SKIP() << "mounting a tmpfs takes root";
    }
    const TTestFolder folder;
    // The results file lies in the ordinary test folder, so only the table meets the full disk.
    const QString results = folder.path() + QStringLiteral("data9.csv");
    {
        // Texts no compressor shortens much, far more than the disk holds.
        QRandomGenerator random(9);
        TResultsFile file(results);
        // The other fields repeat from row to row and compress well, so the bulk has to come from
        // the names: 8000 of 40 letters are 320000 random letters. The fixed seed makes the same
        // file on every run.
        for (int number = 1; number <= 8000; ++number) {
            MemberRecord record = member(number);
            QString name;
            for (int character = 0; character < 40; ++character)
                name += QChar(u'А' + static_cast<char16_t>(random.bounded(32)));
            record.fields[0] = name;
            file.writeRow(record.fields);
        }
        file.close();
    }
    const QString table = disk.path(QStringLiteral("keep.xlsx"));
    // It need not be a workbook that opens, since the check afterwards compares bytes.
    const QByteArray earlier = QByteArrayLiteral("PK the earlier table");
    {
        // The block closes the file, so its bytes are on the disk before the program starts.
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(earlier), earlier.size());
    }

    const TConsoleResult result =
        TConsoleProcess::shipped({QStringLiteral("xlsx"), results, QStringLiteral("--output"), table}, folder.path())
            .run();

    ASSERT_FALSE(result.abnormal);
    EXPECT_EQ(result.exitCode, 1);
    // The path is printed only for a table that was written, so a script reading standard output
    // gets nothing here.
    EXPECT_TRUE(result.output.isEmpty());
    // libxlsxwriter's own lines on stderr come first.
    EXPECT_TRUE(result.errorText().contains(QStringLiteral("Ошибка: Не удалось записать таблицу ") + table))
        << result.errorText().toStdString();
    EXPECT_EQ(fileBytes(table), earlier);
    // The earlier table must be the only name on the disk: a partly written file under another
    // name would fail this too.
    EXPECT_EQ(disk.files(), QStringList{QStringLiteral("keep.xlsx")});
}

// Refused before anything is written, and the file named stays as it was.
TEST(TXlsxCommandTest, RefusesAFileThatIsNotAResultsFile) {
    // Empty options also choose how the file is made: the case's bytes are written as they are.
    // With options, a proper results file is made instead, so that only --output can be the reason
    // for the refusal.
    const struct {
        const char* what;
        QByteArray bytes;
        QStringList options;
        QString message;
    } cases[] = {
        {"another program's table", "\"a\";\"b\"\r\n\"1\";\"2\"\r\n", {}, QStringLiteral("orvanta-cli: Файл ")},
        {"an empty file", {}, {}, QStringLiteral("orvanta-cli: Файл ")},
        {"the table over its own results file",
         {},
         {QStringLiteral("--output"), QStringLiteral("data.csv")},
         QStringLiteral("orvanta-cli: --output: таблица записалась бы на место файла результатов")},
        {"the table over a hard link to its results file",
         {},
         {QStringLiteral("--output"), QStringLiteral("link.xlsx")},
         QStringLiteral("orvanta-cli: --output: таблица записалась бы на место файла результатов")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        const TTestFolder folder;
        const QString path = folder.path() + QStringLiteral("data.csv");
        QByteArray bytes = item.bytes;
        if (item.options.isEmpty()) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        } else {
            writeResults(path, 1, true);
            // Read back before the run, because these cases give no bytes of their own to compare
            // with afterwards.
            bytes = fileBytes(path);
            // A hard link is a second name for the same file, so comparing the two paths would not
            // show that the table would replace its own source. The call throws if the link cannot
            // be made.
            std::filesystem::create_hard_link(path.toStdString(), (folder.path() + QStringLiteral("link.xlsx")).toStdString());
        }

        const TConsoleResult result =
            TConsoleProcess::shipped(QStringList{QStringLiteral("xlsx"), QStringLiteral("data.csv")} + item.options,
                                     folder.path())
                .run();

        // The same code as for a wrong command line, since nothing was begun.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.output.isEmpty());
        EXPECT_TRUE(result.errorText().startsWith(item.message)) << result.errorText().toStdString();
        EXPECT_EQ(folder.files(QStringLiteral("*.csv")), QStringList{QStringLiteral("data.csv")});
        EXPECT_TRUE(folder.files(QStringLiteral("*.tmp")).isEmpty());
        // For the hard link this also covers writing through the other name, which would change
        // the bytes seen here.
        EXPECT_EQ(fileBytes(path), bytes);
    }
}

// A table asked for in a folder the user may not write to (a read-only bind
// mount here, as a read-only share or Program Files would be): the failure
// says what to do, and nothing is left there.
TEST(TXlsxCommandTest, AFolderThatCannotBeWrittenSaysWhatToDo) {
    const TTestFolder folder;
    const QString results = writeResults(folder.path() + QStringLiteral("data9.csv"), 2, true);
    const QString readOnly = folder.path() + QStringLiteral("readonly");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    const QByteArray mountPoint = readOnly.toLocal8Bit();
    // Mounting the folder on itself makes it a mount of its own, which can be made read-only
    // without touching the rest of the test folder. Taking away write permission would not do:
    // mounting needs root, and root is not held back by permission bits.
    if (::mount(mountPoint.constData(), mountPoint.constData(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount here";
    // Set right after the first mount, so that a skip at the next step unmounts too. It is
    // declared after folder and therefore runs before the temporary folder is removed. MNT_DETACH
    // lets go of the mount even if something still uses it.
    const auto unmount = qScopeGuard([&mountPoint] { ::umount2(mountPoint.constData(), MNT_DETACH); });
    // Linux does not apply MS_RDONLY in the call that makes a bind mount, so it takes this second
    // call.
    if (::mount(nullptr, mountPoint.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "no read-only remount here";

    const QString table = readOnly + QStringLiteral("/data9.xlsx");
    const TConsoleResult result =
        TConsoleProcess::shipped({QStringLiteral("xlsx"), results, QStringLiteral("--output"), table}, folder.path())
            .run();

    ASSERT_FALSE(result.abnormal);
    EXPECT_EQ(result.exitCode, 1) << result.errorText().toStdString();
    // libxlsxwriter says its own line on stderr first.
    const QStringList lines = result.errorText().split(QLatin1Char('\n')).filter(QStringLiteral("Ошибка: "));
    // Exactly one line of the program's own, which also makes front() below valid.
    ASSERT_EQ(lines.size(), 1) << result.errorText().toStdString();
    // The line must give the table's path, then the reason, then what the user can do about it.
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("Ошибка: Не удалось записать таблицу ") + table + ": ") &&
                lines.front().contains(QStringLiteral("в эту папку нельзя записывать файлы")) &&
                lines.front().contains(QStringLiteral("Перенесите папку программы")))
        << result.errorText().toStdString();
    // Checked while the folder is still mounted, as the guard runs only when the test ends.
    EXPECT_TRUE(QDir(readOnly).isEmpty());
}

}  // namespace
