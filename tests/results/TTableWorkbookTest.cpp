/*
 * Builds workbooks with TTableWorkbook and checks them through TXlsxReadBack, so the verdict rests
 * on the finished file and not on the writer's own state. A test opens a book on a path, adds
 * sheets, fills them, calls close() and only then reads the file back. Read-back rows and columns
 * count from zero; the header is row 0 unless notes push it down, so the first data row of a plain
 * sheet is row 1. Other tests make a table fail and check the message, the temporary file and the
 * earlier table of that name.
 */
#include "results/TTableWorkbook.h"

#include "platform/TFailure.h"
#include "support/TSmallDisk.h"
#include "support/TXlsxReadBack.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>

namespace {

// Column titles only: the kind comes from the TCellKind beside the title, and a column given none
// holds text.
const QString kText = QStringLiteral("Текст");
const QString kDate = QStringLiteral("Дата");
const QString kLink = QStringLiteral("Ссылка");

class TTableWorkbookTest : public testing::Test {
protected:
    QString path(const QString& name) const { return m_folder.path() + QLatin1Char('/') + name; }

    // A workbook that cannot be read is recorded with the reader's own explanation, and the test
    // goes on, so the checks that follow may fail as well.
    static TXlsxReadBack readBack(const QString& path) {
        TXlsxReadBack book = TXlsxReadBack::read(path);
        EXPECT_TRUE(book.isValid()) << book.problem().toStdString();
        return book;
    }

    QTemporaryDir m_folder;
};

// Each case fills one cell of its own row; openpyxl says what the cell became.
TEST_F(TTableWorkbookTest, CellsKeepWhatTheTextMeans) {
    struct TCase {
        int column;
        QString text;
        const char* type;  // openpyxl's: s text, d date, f formula (a link), n number
        QString value;     // a date as ГГГГ-ММ-ДД
        QString link;
    };
    // Digits in the text column stay text, which keeps the leading zero and the plus. In the date
    // column both spellings of 17 May 2012 become the same date, but 30.02 does not exist,
    // 2012-5-17 lacks a digit and 31.12.1899 lies a day before Excel's first date, so they stay as
    // written. A word in the link column gets no link.
    const TCase cases[] = {
        {0, QStringLiteral("0105012345"), "s", QStringLiteral("0105012345"), {}},
        {0, QStringLiteral("770123456789"), "s", QStringLiteral("770123456789"), {}},
        {0, QStringLiteral("+79161234567"), "s", QStringLiteral("+79161234567"), {}},
        {0, QStringLiteral("=1+1"), "s", QStringLiteral("=1+1"), {}},
        {0, QStringLiteral("Иванов \"Младший\""), "s", QStringLiteral("Иванов \"Младший\""), {}},
        {1, QStringLiteral("2012-05-17"), "d", QStringLiteral("2012-05-17"), {}},
        {1, QStringLiteral("17.05.2012"), "d", QStringLiteral("2012-05-17"), {}},
        {1, QStringLiteral("29.02.2012"), "d", QStringLiteral("2012-02-29"), {}},
        {1, QStringLiteral("30.02.2012"), "s", QStringLiteral("30.02.2012"), {}},
        {1, QStringLiteral("2012-5-17"), "s", QStringLiteral("2012-5-17"), {}},
        {1, QStringLiteral("31.12.1899"), "s", QStringLiteral("31.12.1899"), {}},
        {1, QStringLiteral("null"), "s", QStringLiteral("null"), {}},
        {2, QStringLiteral("https://r/member/1"), "f", QStringLiteral("https://r/member/1"),
         QStringLiteral("https://r/member/1")},
        {2, QStringLiteral("https://r/member/\"1\""), "f", QStringLiteral("https://r/member/\"1\""),
         QStringLiteral("https://r/member/\"1\"")},
        {2, QStringLiteral("null"), "s", QStringLiteral("null"), {}},
    };
    {
        TTableWorkbook book(path(QStringLiteral("cells.xlsx")));
        TTableSheet& sheet =
            book.addSheet(QStringLiteral("Лист"), {{kText}, {kDate, TCellKind::Date}, {kLink, TCellKind::Link}});
        for (const TCase& item : cases) {
            // One cell is filled and the other two stay null, so the case with index i lands alone
            // in row i + 1.
            QStringList row(3);
            row[item.column] = item.text;
            sheet.addRow(row);
        }
        // A row of null strings checks that no text, date or link is made out of nothing. It
        // follows the 15 cases and so is row 16.
        sheet.addRow(QStringList{QString(), QString(), QString()});
        book.close();
    }
    const TXlsxReadBack book = readBack(path(QStringLiteral("cells.xlsx")));
    const QJsonObject sheet = book.sheet(QStringLiteral("Лист"));
    for (int index = 0; index < static_cast<int>(std::size(cases)); ++index) {
        const TCase& item = cases[index];
        const QJsonObject cell = TXlsxReadBack::cell(sheet, index + 1, item.column);
        const std::string what = item.text.toStdString();
        EXPECT_EQ(cell.value(QStringLiteral("type")).toString().toStdString(), item.type) << what;
        EXPECT_EQ(cell.value(QStringLiteral("value")).toString(), item.value) << what;
        EXPECT_EQ(cell.value(QStringLiteral("link")).toString(), item.link) << what;
        // string_view compares the characters; == on the two pointers would compare addresses.
        if (std::string_view(item.type) == "d") {
            EXPECT_EQ(cell.value(QStringLiteral("format")).toString(), QStringLiteral("dd.mm.yyyy")) << what;
        }
    }
    const int emptyRow = static_cast<int>(std::size(cases)) + 1;
    for (int column = 0; column < 3; ++column)
        EXPECT_TRUE(TXlsxReadBack::isEmpty(TXlsxReadBack::cell(sheet, emptyRow, column)));
    // Constant-memory mode writes each text into its cell.
    EXPECT_FALSE(book.hasSharedStrings());
}

TEST_F(TTableWorkbookTest, SheetsAreLaidOutForReading) {
    // Far longer than the widest column allowed below, so the cap is really put to the test.
    const QString longText(200, QLatin1Char('x'));
    {
        TTableWorkbook book(path(QStringLiteral("layout.xlsx")));
        TTableSheet& table =
            book.addSheet(QStringLiteral("Организации"), {{kText}, {kDate, TCellKind::Date}, {kLink, TCellKind::Link}});
        table.addRow(QStringList{longText, QStringLiteral("17.05.2012"), QStringLiteral("https://r/member/1")});
        // Shorter than the column list, which is accepted; a row longer than the list is refused,
        // as the failure cases show.
        table.addRow(QStringList{QStringLiteral("a")});
        // Counts data rows; the header is not among them.
        EXPECT_EQ(table.rowCount(), 2);
        TTableSheet& list = book.addSheet(QStringLiteral("О сборе"),
                                          {{QStringLiteral("Что")}, {QStringLiteral("Значение")}}, TSheetLayout::List);
        list.addRow(QStringList{QStringLiteral("Строк"), QStringLiteral("2")});
        book.close();
    }
    const TXlsxReadBack book = readBack(path(QStringLiteral("layout.xlsx")));
    ASSERT_EQ(book.sheets().size(), 2);
    EXPECT_EQ(book.sheets().at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Организации"));
    EXPECT_EQ(book.sheets().at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("О сборе"));

    const QJsonObject table = book.sheet(QStringLiteral("Организации"));
    // A2 is the first cell that scrolls, so row 1, the header, stays in view.
    EXPECT_EQ(table.value(QStringLiteral("freeze")).toString(), QStringLiteral("A2"));
    // The filter spans the header and both data rows over three columns, hence A1 to C3.
    EXPECT_EQ(table.value(QStringLiteral("filter")).toString(), QStringLiteral("A1:C3"));
    for (int column = 0; column < 3; ++column)
        EXPECT_TRUE(TXlsxReadBack::cell(table, 0, column).value(QStringLiteral("bold")).toBool()) << column;
    EXPECT_FALSE(TXlsxReadBack::cell(table, 1, 0).value(QStringLiteral("bold")).toBool());
    const QJsonObject widths = table.value(QStringLiteral("widths")).toObject();
    // The long text is capped; the date fits its ten characters; the link's
    // column its header, the filter button beside it.
    EXPECT_LE(widths.value(QStringLiteral("A")).toDouble(), 65.0);
    EXPECT_GE(widths.value(QStringLiteral("A")).toDouble(), 40.0);
    EXPECT_GE(widths.value(QStringLiteral("B")).toDouble(), 10.0);
    EXPECT_GE(widths.value(QStringLiteral("C")).toDouble(), 18.0);

    const QJsonObject list = book.sheet(QStringLiteral("О сборе"));
    // isNull() is false for a key that is absent, so the read-back has to state outright that
    // there is no freeze and no filter.
    EXPECT_TRUE(list.value(QStringLiteral("freeze")).isNull());
    EXPECT_TRUE(list.value(QStringLiteral("filter")).isNull());
    EXPECT_TRUE(TXlsxReadBack::cell(list, 0, 1).value(QStringLiteral("bold")).toBool());
    // toString() gives an empty string for a JSON number, so this also shows that digits given as
    // text stayed text.
    EXPECT_EQ(TXlsxReadBack::cell(list, 1, 1).value(QStringLiteral("value")).toString(), QStringLiteral("2"));
}

// Printed, every sheet is one page wide and as long as it takes, its header
// on each page and the page numbers at the foot; the sheet of members lies
// across the page. Notes above a header move the header, and what goes with it.
TEST_F(TTableWorkbookTest, SheetsPrintAsWideAsThePage) {
    {
        TTableWorkbook book(path(QStringLiteral("print.xlsx")));
        TTableSheet& table = book.addSheet(QStringLiteral("Организации"), {{kText}, {kDate, TCellKind::Date}});
        table.addRow(QStringList{QStringLiteral("a"), QStringLiteral("17.05.2012")});
        TTableSheet& noted = book.addSheet(QStringLiteral("Пояснения"), {{kText}, {kText}}, TSheetLayout::Table);
        // The two notes take rows 1 and 2 and a blank row follows, which moves the header to row
        // 4.
        noted.addNote(QStringLiteral("Файл"), QStringLiteral("C:\\data1.csv"));
        noted.addNote(QStringLiteral("Пусто"), QString());
        noted.addRow(QStringList{QStringLiteral("b"), QStringLiteral("c")});
        // Notes stand above the header, so none can be added once a data row is in. The refusal
        // leaves the book usable: another sheet is added after it and the book still closes.
        EXPECT_THROW(noted.addNote(QStringLiteral("Поздно"), QStringLiteral("x")), TFailure);
        book.addSheet(QStringLiteral("Список"), {{kText}, {kText}}, TSheetLayout::List);
        book.close();
    }
    const TXlsxReadBack book = readBack(path(QStringLiteral("print.xlsx")));
    // With the header in row 4, the row repeated in print is $4:$4, scrolling starts at A5 and the
    // filter covers A4:B5, the header and one data row. All three follow the header's position, so
    // whatever moves it must move them together.
    const struct {
        const char* sheet;
        const char* orientation;
        const char* titleRows;
        // Null for a sheet that has none: a list gets neither frozen rows nor a filter.
        const char* freeze;
        const char* filter;
    } cases[] = {
        {"Организации", "landscape", "$1:$1", "A2", "A1:B2"},
        {"Пояснения", "landscape", "$4:$4", "A5", "A4:B5"},
        {"Список", "portrait", "$1:$1", nullptr, nullptr},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.sheet);
        const QJsonObject sheet = book.sheet(QString::fromUtf8(item.sheet));
        const QJsonObject print = sheet.value(QStringLiteral("print")).toObject();
        EXPECT_EQ(print.value(QStringLiteral("orientation")).toString().toStdString(), item.orientation);
        EXPECT_EQ(print.value(QStringLiteral("paper")).toInt(), 9) << "A4";
        EXPECT_TRUE(print.value(QStringLiteral("fitToPage")).toBool());
        EXPECT_EQ(print.value(QStringLiteral("fitToWidth")).toInt(), 1);
        EXPECT_EQ(print.value(QStringLiteral("fitToHeight")).toInt(), 0) << "as many pages long as it takes";
        EXPECT_EQ(print.value(QStringLiteral("titleRows")).toString().toStdString(), item.titleRows);
        // &P and &N are Excel's codes for the page number and the number of pages; they are stored
        // as they stand and filled in at printing.
        EXPECT_EQ(print.value(QStringLiteral("footer")).toString(), QStringLiteral("Страница &P из &N"));
        // A JSON null turns into an empty string here, and so does a null pointer from the table,
        // which makes the two equal.
        EXPECT_EQ(sheet.value(QStringLiteral("freeze")).toString().toStdString(), item.freeze ? item.freeze : "");
        EXPECT_EQ(sheet.value(QStringLiteral("filter")).toString().toStdString(), item.filter ? item.filter : "");
    }

    // The notes, a blank row, then the header in bold.
    const QJsonObject noted = book.sheet(QStringLiteral("Пояснения"));
    EXPECT_EQ(TXlsxReadBack::cell(noted, 0, 0).value(QStringLiteral("value")).toString(), QStringLiteral("Файл"));
    EXPECT_EQ(TXlsxReadBack::cell(noted, 0, 1).value(QStringLiteral("value")).toString(),
              QStringLiteral("C:\\data1.csv"));
    // The note with an empty value still takes its row, so the blank row before the header is the
    // next one, index 2.
    EXPECT_TRUE(TXlsxReadBack::isEmpty(TXlsxReadBack::cell(noted, 1, 1)));
    EXPECT_TRUE(TXlsxReadBack::isEmpty(TXlsxReadBack::cell(noted, 2, 0)));
    EXPECT_EQ(TXlsxReadBack::cell(noted, 3, 0).value(QStringLiteral("value")).toString(), kText);
    EXPECT_TRUE(TXlsxReadBack::cell(noted, 3, 0).value(QStringLiteral("bold")).toBool());
    EXPECT_EQ(TXlsxReadBack::cell(noted, 4, 1).value(QStringLiteral("value")).toString(), QStringLiteral("c"));
}

// Cells that bring their own kind: a count adds up, a moment is a date and
// time a spreadsheet sorts and formats, a text stays text.
TEST_F(TTableWorkbookTest, ValuesKeepTheirOwnKinds) {
    // Hour, minute and second are single digits and all different, which would expose swapped
    // parts or lost leading zeros.
    const QDateTime moment(QDate(2026, 12, 17), QTime(4, 5, 6));
    {
        TTableWorkbook book(path(QStringLiteral("values.xlsx")));
        TTableSheet& sheet = book.addSheet(QStringLiteral("Сведения"), {{kText}, {kText}}, TSheetLayout::List);
        // Both columns are declared as text, yet the type of each value decides the cell: qint64
        // gives a number, QDateTime a date and time, QString a text.
        sheet.addValues({QStringLiteral("Записано"), qint64{32767}});
        sheet.addValues({QStringLiteral("Начало"), moment});
        sheet.addValues({QStringLiteral("Остановлено"), QStringLiteral("нет")});
        // Zero is a value and must be stored as the number 0, not left out like an empty cell.
        sheet.addValues({QStringLiteral("Ноль"), qint64{0}});
        // Three values for two columns are refused, and the four rows before them must still read
        // back.
        EXPECT_THROW(sheet.addValues({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}), TFailure);
        book.close();
    }
    const TXlsxReadBack book = readBack(path(QStringLiteral("values.xlsx")));
    const QJsonObject sheet = book.sheet(QStringLiteral("Сведения"));
    const struct {
        int row;
        const char* type;
        // QJsonValue keeps the difference between number and text, so a count stored as "32767"
        // would not compare equal.
        QJsonValue value;
        const char* format;
    } cases[] = {
        {1, "n", 32767, "General"},
        {2, "d", QStringLiteral("2026-12-17T04:05:06"), "dd.mm.yyyy hh:mm:ss"},
        {3, "s", QStringLiteral("нет"), "General"},
        {4, "n", 0, "General"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.row);
        const QJsonObject cell = TXlsxReadBack::cell(sheet, item.row, 1);
        EXPECT_EQ(cell.value(QStringLiteral("type")).toString().toStdString(), item.type);
        EXPECT_EQ(cell.value(QStringLiteral("value")), item.value);
        EXPECT_EQ(cell.value(QStringLiteral("format")).toString().toStdString(), item.format);
    }
}

// Every failure names the workbook's file and leaves no file behind.
TEST_F(TTableWorkbookTest, FailuresAreReportedAndLeaveNoFile) {
    const QString missingFolder = path(QStringLiteral("missing/table.xlsx"));
    const struct {
        const char* what;
        QString file;
        // Gets an open book and does what has to fail. The constructor stands in the same try
        // block, so a failure there counts too. Entries that do not call close() must fail before
        // it.
        std::function<void(TTableWorkbook&)> write;
    } cases[] = {
        {"sheet name Excel refuses", path(QStringLiteral("a.xlsx")),
         [](TTableWorkbook& book) { book.addSheet(QStringLiteral("a/b"), {{kText}}); }},
        {"sheet name twice", path(QStringLiteral("b.xlsx")),
         [](TTableWorkbook& book) {
             book.addSheet(QStringLiteral("Лист"), {{kText}});
             // Sheet names are unique within a workbook, so the second call has to throw.
             book.addSheet(QStringLiteral("Лист"), {{kText}});
         }},
        {"more cells than columns", path(QStringLiteral("c.xlsx")),
         [](TTableWorkbook& book) {
             book.addSheet(QStringLiteral("Лист"), {{kText}})
                 .addRow(QStringList{QStringLiteral("1"), QStringLiteral("2")});
         }},
        {"text longer than a cell takes", path(QStringLiteral("d.xlsx")),
         [](TTableWorkbook& book) {
             // Excel takes at most 32767 characters in a cell; this text has one more.
             book.addSheet(QStringLiteral("Лист"), {{kText}}).addRow(QStringList{QString(32768, QLatin1Char('x'))});
             book.close();
         }},
        {"folder that does not exist", missingFolder,
         [](TTableWorkbook& book) {
             book.addSheet(QStringLiteral("Лист"), {{kText}}).addRow(QStringList{QStringLiteral("1")});
             book.close();
         }},
    };
    for (const auto& item : cases) {
        try {
            TTableWorkbook book(item.file);
            item.write(book);
            // Reached only if nothing threw; it records the case and lets the loop go on to the
            // next one.
            ADD_FAILURE() << item.what << ": no failure";
        } catch (const TFailure& failure) {
            EXPECT_TRUE(failure.message().contains(item.file)) << item.what << ": " << failure.message().toStdString();
        }
        EXPECT_FALSE(QFileInfo::exists(item.file)) << item.what;
        // The file under the temporary name has to go as well. The book was destroyed while the
        // exception unwound, before the handler ran, so its destructor has already done its part
        // by now.
        EXPECT_FALSE(QFileInfo::exists(tableTemporaryPath(item.file))) << item.what;
    }
}

// The text a cell holds as Excel and LibreOffice read it: "_xHHHH_" is the
// character HHHH (openpyxl hands the text over as the file has it).
QString readerText(const QString& stored) {
    static const QRegularExpression escaped(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString text;
    // End of the last escape handled; the text between two escapes is copied from here unchanged.
    qsizetype from = 0;
    // Matches do not overlap, which settles how an escaped underscore reads: in x_x005F_x0041_y
    // the first match becomes _, the rest, x0041_y, has no underscore left before its x, and the
    // text comes out as x_x0041_y.
    for (QRegularExpressionMatchIterator it = escaped.globalMatch(stored); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        text += stored.mid(from, match.capturedStart() - from);
        // The pattern admits exactly four hex digits, so the conversion cannot fail or overflow:
        // 0041 gives 0x41, the letter A.
        text += QChar(static_cast<char16_t>(match.captured(1).toUShort(nullptr, 16)));
        from = match.capturedEnd();
    }
    // Adds the tail after the last escape, or the whole text if there was none.
    return text + stored.mid(from);
}

// Whatever a register's text holds, the workbook opens and each cell reads
// back as the text was, a NUL left out; nothing after an odd character is lost.
TEST_F(TTableWorkbookTest, CellsReadBackWhateverCharactersTheyHold) {
    struct TCase {
        int column;
        QString text;
        const char* type;
        // The text after readerText has undone the escapes, not the raw content of the file.
        QString read;
    };
    // Text that already looks like an escape has to be escaped by the writer, or _x0041_ would
    // read back as A; a capital X or three digits make no escape. A link with a control character
    // or such a sequence in it is kept as plain text, type s. A NUL at the end is dropped and
    // costs the link nothing.
    const TCase cases[] = {
        {0, QStringLiteral("ООО Ноль") + QChar(u'\0') + QStringLiteral("Хвост"), "s", QStringLiteral("ООО НольХвост")},
        {0, QStringLiteral("a\x01b\x1F\x0B\x7F"), "s", QStringLiteral("a\x01b\x1F\x0B\x7F")},
        {0, QStringLiteral("tab\tLF\nCR\rend"), "s", QStringLiteral("tab\tLF\nCR\rend")},
        {0, QStringLiteral("x_x0041_y _X0041_ _x004_"), "s", QStringLiteral("x_x0041_y _X0041_ _x004_")},
        {0, QStringLiteral("_x005F_x0041_"), "s", QStringLiteral("_x005F_x0041_")},
        {0, QStringLiteral("a") + QChar(u'\uFFFF') + QChar(u'\uFFFE'), "s",
         QStringLiteral("a") + QChar(u'\uFFFF') + QChar(u'\uFFFE')},
        {1, QStringLiteral("https://r/member/1\x01"), "s", QStringLiteral("https://r/member/1\x01")},
        {1, QStringLiteral("https://r/member/1\n2"), "s", QStringLiteral("https://r/member/1\n2")},
        {1, QStringLiteral("https://r/member/_x0041_"), "s", QStringLiteral("https://r/member/_x0041_")},
        {1, QStringLiteral("https://r/member/1") + QChar(u'\0'), "f", QStringLiteral("https://r/member/1")},
    };
    {
        TTableWorkbook book(path(QStringLiteral("odd.xlsx")));
        TTableSheet& sheet = book.addSheet(QStringLiteral("Лист"), {{kText}, {kLink, TCellKind::Link}});
        for (const TCase& item : cases) {
            QStringList row(2);
            row[item.column] = item.text;
            sheet.addRow(row);
        }
        // An ordinary row after the odd ones shows that none of them cut the sheet short or
        // spoiled the links that follow.
        sheet.addRow(QStringList{QStringLiteral("after"), QStringLiteral("https://r/member/2")});
        book.close();
    }
    const TXlsxReadBack book = readBack(path(QStringLiteral("odd.xlsx")));
    const QJsonObject sheet = book.sheet(QStringLiteral("Лист"));
    for (int index = 0; index < static_cast<int>(std::size(cases)); ++index) {
        const TCase& item = cases[index];
        SCOPED_TRACE(item.text.toStdString());
        const QJsonObject cell = TXlsxReadBack::cell(sheet, index + 1, item.column);
        EXPECT_EQ(cell.value(QStringLiteral("type")).toString().toStdString(), item.type);
        EXPECT_EQ(readerText(cell.value(QStringLiteral("value")).toString()), item.read);
    }
    const int lastRow = static_cast<int>(std::size(cases)) + 1;
    EXPECT_EQ(TXlsxReadBack::cell(sheet, lastRow, 0).value(QStringLiteral("value")).toString(), QStringLiteral("after"));
    EXPECT_EQ(TXlsxReadBack::cell(sheet, lastRow, 1).value(QStringLiteral("link")).toString(),
              QStringLiteral("https://r/member/2"));
}

// A file the user marked read-only: its mode, and for root, whom the mode
// does not stop, the file system's immutable flag.
bool makeFileReadOnly(const QString& path) {
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther))
        return false;
    // For an ordinary user the mode is enough; only root goes on to set the flag.
    if (::geteuid() != 0)
        return true;
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    int flags = 0;
    // The present flags are read first and the bit is added to them, so the others are kept. Each
    // step runs only if the one before it worked; a file system that refuses either ioctl gives
    // false, and the descriptor is still closed below.
    const bool made = file >= 0 && ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags |= FS_IMMUTABLE_FL, ::ioctl(file, FS_IOC_SETFLAGS, &flags) == 0);
    if (file >= 0)
        ::close(file);
    return made;
}

// Takes the flag off again, since even root can neither change nor delete an immutable file. Where
// the bit is not set or the flags cannot be read, nothing is changed, so it can be called after
// every kind of obstacle.
void clearImmutable(const QString& path) {
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    int flags = 0;
    if (file >= 0 && ::ioctl(file, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(file, FS_IOC_SETFLAGS, &flags);
    }
    if (file >= 0)
        ::close(file);
}

// A table that cannot be written whole leaves the earlier table of that name
// byte for byte as it was, and nothing of its own; the message says what to
// do by the cause: another folder only for a folder that takes no file.
TEST(TTableWorkbookReplaceTest, AFailedTableKeepsTheEarlierOne) {
    enum class TObstacle { FullDisk, ReadOnlyFileSystem, ReadOnlyFile };
    const struct {
        const char* what;
        TObstacle obstacle;
        // A piece of the message that fits this cause; the advice for another obstacle would fail
        // the check.
        const char* advice;
    } cases[] = {
        {"the disk fills", TObstacle::FullDisk, "Освободите место на диске"},
        {"the file system is read-only", TObstacle::ReadOnlyFileSystem, "Перенесите папку программы"},
        {"the earlier table is read-only", TObstacle::ReadOnlyFile, "снимите эту отметку"},
    };
    // Not a real workbook: the test only compares its bytes.
    const QByteArray earlier = QByteArrayLiteral("PK the earlier table");
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // Each case gets its own disk, so one that is full or read-only does not affect the next.
        TSmallDisk disk(256);
        // The skip leaves the whole test, not just this case.
        if (!disk.isMounted()) {
            GTEST_SKIP() << "mounting a tmpfs takes root";
        }
        const QString target = disk.path(QStringLiteral("keep.xlsx"));
        {
            // The earlier table has to be written before the obstacle is set up, as a read-only
            // disk or file would refuse it.
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(earlier), earlier.size());
        }
        if (item.obstacle == TObstacle::ReadOnlyFileSystem) {
            ASSERT_TRUE(disk.makeReadOnly());
        }
        if (item.obstacle == TObstacle::ReadOnlyFile) {
            ASSERT_TRUE(makeFileReadOnly(target));
        }

        // Far more than the disk holds, even packed: texts no compressor shortens.
        const int rows = item.obstacle == TObstacle::FullDisk ? 20000 : 10;
        // A fixed seed gives the same texts on each run.
        QRandomGenerator random(7);
        try {
            TTableWorkbook book(target);
            TTableSheet& sheet = book.addSheet(QStringLiteral("Лист"), {{kText}, {kText}});
            for (int row = 0; row < rows; ++row) {
                QString text;
                // Each letter is one of the 32 from А to Я and carries five bits, so 40 of them
                // need about 25 bytes however they are packed, and 20000 rows about 500000 bytes.
                for (int character = 0; character < 40; ++character)
                    text += QChar(u'А' + static_cast<char16_t>(random.bounded(32)));
                sheet.addRow(QStringList{text, QString::number(random.generate())});
            }
            // The failure may come earlier, from the constructor or addRow, or only here; the test
            // accepts either.
            book.close();
            ADD_FAILURE() << "no failure";
        } catch (const TFailure& failure) {
            EXPECT_TRUE(failure.message().startsWith(QStringLiteral("Не удалось записать таблицу ") + target))
                << failure.message().toStdString();
            EXPECT_TRUE(failure.message().contains(QString::fromUtf8(item.advice))) << failure.message().toStdString();
        }
        // Comes before the assertion below, which may leave the test, so that no immutable file
        // stays behind.
        clearImmutable(target);
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), earlier);
        // A temporary file left by the failed attempt would appear in this list.
        EXPECT_EQ(disk.files(), QStringList{QStringLiteral("keep.xlsx")});
    }
}

// The new table takes the earlier one's place, and only that.
TEST_F(TTableWorkbookTest, ANewTableReplacesTheEarlierOne) {
    const QString target = path(QStringLiteral("keep.xlsx"));
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These bytes are no workbook, so the read-back below can succeed only if the new file
        // took their place.
        file.write("PK the earlier table");
    }
    {
        TTableWorkbook book(target);
        book.addSheet(QStringLiteral("Лист"), {{kText}}).addRow(QStringList{QStringLiteral("новая")});
        book.close();
    }
    const TXlsxReadBack book = readBack(target);
    EXPECT_EQ(TXlsxReadBack::cell(book.sheet(QStringLiteral("Лист")), 1, 0).value(QStringLiteral("value")).toString(),
              QStringLiteral("новая"));
    // Hidden files are listed too, so a temporary file under a dotted name would be noticed.
    EXPECT_EQ(QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.xlsx")});
}

}  // namespace
