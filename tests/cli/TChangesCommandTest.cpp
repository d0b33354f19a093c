// orvanta-cli changes, the shipped program, over two small results files
// written in the results file's own form; the table read back by openpyxl.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "results/ResultsLine.h"
#include "support/QtPrinters.h"
#include "support/TXlsxReadBack.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QJsonArray>

namespace {

// The SROs play different parts: «Альфа» has a new member, an absent one and one with two changes;
// «Бета» has a changed phone and the repeated links; «Гамма» is in the old file only.
const QString kAlpha = QStringLiteral("СРО «Альфа»");
const QString kBeta = QStringLiteral("СРО «Бета»");
const QString kGamma = QStringLiteral("СРО «Гамма»");
const QString kMember = QStringLiteral("Является членом");

QString linkOf(int id) { return QStringLiteral("https://reestr.orvanta.ru/member/%1").arg(id); }

// As MemberRecord holds a member: the director's quotes doubled.
TResultsRow member(int id, const QString& sro) {
    // The id makes the name, INN, phone and link differ: 201 gives INN 7700000201 (the id padded
    // to eight digits after 77) and phone +7 (495) 000-0201. Apart from the SRO, the other fields
    // are the same for everyone, so a difference between the two files has to be made with with().
    return {QStringLiteral("ООО 'Член %1'").arg(id),
            sro,
            kMember,
            QStringLiteral("77%1").arg(id, 8, 10, QLatin1Char('0')),
            QStringLiteral("2012-05-17"),
            QStringLiteral("+7 (495) 000-0%1").arg(id),
            QStringLiteral("101000 Россия  Москва ул. Мира 1  "),
            QStringLiteral("Москва"),
            QStringLiteral("Иванов И. И."),
            linkOf(id)};
}

// Works on its own copy, so a shared row such as kRenamed stays as it is and can serve both files.
TResultsRow with(TResultsRow row, int column, const QString& text) {
    row[column] = text;
    return row;
}

// A results file with whole lines only. A last row that must lack its line end is added by the
// caller behind the result.
QByteArray lines(std::initializer_list<TResultsRow> rows) {
    QByteArray bytes = resultsHeaderLineBytes() + "\r\n";
    for (const TResultsRow& row : rows)
        bytes += resultsLineBytes(row) + "\r\n";
    return bytes;
}

// The file is flushed and closed when the QFile goes out of scope, before the program is started
// on it. A failed ASSERT leaves only this function, not the test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Both rows use kAlpha and kMember, so they must stay below them: globals of one file are
// initialised in the order they are written.
const TResultsRow kQuoted = with(member(101, kAlpha), ResultsColumns::Director, QStringLiteral("Петров \"\"Старший\"\""));
const TResultsRow kRenamed = member(103, kAlpha);

// Last month's run: three SROs. Member 204 is written twice, the later row as
// this month has it; the run was ended before the last row's line end.
QByteArray oldFile() {
    return lines({kQuoted, member(102, kAlpha), with(kRenamed, 0, QStringLiteral("ООО 'Старое имя'")),
                  member(201, kBeta), member(202, kBeta),
                  with(member(204, kBeta), ResultsColumns::Phone, QStringLiteral("+7 (495) 999-00-00")),
                  member(301, kGamma), member(204, kBeta)}) +
           resultsLineBytes(member(203, kBeta));
}

// This month's: no «Гамма». Member 202 written twice, the later row as last
// month had it; the run was ended in the middle of a new member's row.
QByteArray newFile() {
    const TResultsRow excluded = with(kRenamed, ResultsColumns::Status, QStringLiteral("Исключен"));
    return lines({kQuoted, excluded, with(member(201, kBeta), ResultsColumns::Phone, QStringLiteral("+7 (495) 999-99-99")),
                  with(member(202, kBeta), ResultsColumns::Phone, QStringLiteral("+7 (495) 999-00-00")),
                  member(105, kAlpha), member(202, kBeta), member(204, kBeta), member(203, kBeta)}) +
           resultsLineBytes(member(106, kAlpha)).left(60);
}

QJsonArray rowsOf(const QJsonObject& sheet) { return sheet.value(QStringLiteral("rows")).toArray(); }

// Fits cells whose value is a JSON string; a number comes back as an empty string, so the
// summary's counts are compared as variants instead.
QString text(const QJsonObject& sheet, int row, int column) {
    return TXlsxReadBack::cell(sheet, row, column).value(QStringLiteral("value")).toString();
}

// The data rows of a sheet whose cell in the column holds the link.
std::vector<int> rowsWithLink(const QJsonObject& sheet, int column, const QString& link) {
    // Row 0 is the header. A member with several changed columns has a row for each, and they are
    // returned in the sheet's order.
    std::vector<int> found;
    for (int row = 1; row < rowsOf(sheet).size(); ++row) {
        if (text(sheet, row, column) == link)
            found.push_back(row);
    }
    return found;
}

// GoogleTest makes a new fixture, and so a new folder, for each test. The two results files lie in
// different folders, which lets a test tell beside which of them the table was written. The paths
// rely on path() ending with a separator.
class TChangesCommandTest : public testing::Test {
protected:
    void SetUp() override {
        // Has to come first: opening a file for writing does not create its folder.
        ASSERT_TRUE(QDir(m_folder.path()).mkpath(QStringLiteral("march")));
        writeFile(oldPath(), oldFile());
        writeFile(newPath(), newFile());
    }

    QString oldPath() const { return m_folder.path() + QStringLiteral("data-february.csv"); }
    QString newPath() const { return m_folder.path() + QStringLiteral("march/data-march.csv"); }

    TTestFolder m_folder;
};

TEST_F(TChangesCommandTest, TellsNewGoneAndChangedMembersApart) {
    // Started elsewhere: the table goes beside the new file all the same.
    const TTestFolder elsewhere;
    const TConsoleResult result = TConsoleProcess::shipped({"changes", oldPath(), newPath()}, elsewhere.path()).run();

    ASSERT_FALSE(result.abnormal);
    // The row cut short in the new file was not compared: the table is not the whole answer.
    ASSERT_EQ(result.exitCode, 1) << result.errorText().toStdString();
    // The default name joins the two files' base names, old before new. Standard output holds this
    // path and nothing more; the messages checked below belong to the error stream.
    const QString table = m_folder.path() + QStringLiteral("march/changes-data-february-data-march.xlsx");
    EXPECT_EQ(result.output, (table + QLatin1Char('\n')).toUtf8());
    EXPECT_TRUE(elsewhere.files(QStringLiteral("*")).isEmpty());
    const QString error = result.errorText();
    // The counts are of different links, not rows. Two members changed, 103 and 201, but only 103
    // changed its status; its second change, the name, does not make it count twice.
    for (const QString& line :
         {oldPath() + QStringLiteral(", строка 9: ссылка %1 уже была в строке 7; учтена строка 9").arg(linkOf(204)),
          newPath() + QStringLiteral(", строка 7: ссылка %1 уже была в строке 5; учтена строка 7").arg(linkOf(202)),
          newPath() + QStringLiteral(": пропущено оборванных строк: 1"),
          QStringLiteral("Старый файл %1: организаций 8").arg(oldPath()),
          QStringLiteral("Новый файл %1: организаций 7").arg(newPath()),
          QStringLiteral("Новые: 1, выбыли: 0, изменились: 2, из них сменили статус: 1")}) {
        EXPECT_TRUE(streamLines(result.error).contains(line)) << line.toStdString() << "\n" << error.toStdString();
    }

    const TXlsxReadBack book = TXlsxReadBack::read(table);
    ASSERT_TRUE(book.isValid()) << book.problem().toStdString();
    // Compared as a list, so the order of the sheets is checked along with their names.
    QStringList names;
    for (const QJsonValue& sheet : book.sheets())
        names.append(sheet.toObject().value(QStringLiteral("name")).toString());
    EXPECT_EQ(names, (QStringList{"Наблюдение", "Новые", "Выбыли", "Изменения", "Сводка"}));
    // Each prints one page wide with its header on every page, the summary's
    // header below the files it compares.
    for (const auto& [name, titleRows] : {std::pair{"Наблюдение", "$3:$3"}, std::pair{"Новые", "$1:$1"},
                                          std::pair{"Выбыли", "$1:$1"},
                                          std::pair{"Изменения", "$1:$1"}, std::pair{"Сводка", "$4:$4"}}) {
        SCOPED_TRACE(name);
        const QJsonObject print = book.sheet(QString::fromUtf8(name)).value(QStringLiteral("print")).toObject();
        EXPECT_EQ(print.value(QStringLiteral("fitToWidth")).toInt(), 1);
        EXPECT_EQ(print.value(QStringLiteral("titleRows")).toString(), QString::fromUtf8(titleRows));
        EXPECT_EQ(print.value(QStringLiteral("footer")).toString(), QStringLiteral("Страница &P из &N"));
    }
    const QJsonObject added = book.sheet(QStringLiteral("Новые"));
    const QJsonObject gone = book.sheet(QStringLiteral("Выбыли"));
    const QJsonObject changes = book.sheet(QStringLiteral("Изменения"));

    struct TCase {
        const char* what;
        int id;
        int inAdded;
        int inGone;
        // The titles of the member's changed columns, in the sheet's order.
        QStringList changed;
    };
    // One member for each rule. 102 is absent from the new file, yet must not be listed as gone,
    // because the row cut short there might have been its own. 202 and 204 have a differing phone
    // only in the earlier of their two rows, so a change reported for them would mean that the
    // wrong row was taken.
    const TCase cases[] = {
        {"new member", 105, 1, 0, {}},
        {"old member, not judged gone: a row of the new file was cut short", 102, 0, 0, {}},
        {"member of an SRO the new file lacks", 301, 0, 0, {}},
        {"status change, listed before an earlier column", 103, 0, 0, {"Статус члена СРО", "Сокращенное наименование"}},
        {"phone change", 201, 0, 0, {"Телефон"}},
        {"quote-doubled name, unchanged", 101, 0, 0, {}},
        {"link twice in the new file, the later row as before", 202, 0, 0, {}},
        {"link twice in the old file, the later row as now", 204, 0, 0, {}},
        {"old file's last row without its line end", 203, 0, 0, {}},
        {"new file's last row cut short", 106, 0, 0, {}},
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.what);
        EXPECT_EQ(rowsWithLink(added, ResultsColumns::Link, linkOf(item.id)).size(), std::size_t(item.inAdded));
        EXPECT_EQ(rowsWithLink(gone, ResultsColumns::Link, linkOf(item.id)).size(), std::size_t(item.inGone));
        QStringList changed;
        // This sheet has columns of its own, not those of ResultsColumns: 2 is the link and 3 the
        // title of the changed column.
        for (const int row : rowsWithLink(changes, 2, linkOf(item.id)))
            changed.append(text(changes, row, 3));
        EXPECT_EQ(changed, item.changed);
    }
    // The header counts as a row: one new member makes 2, nobody gone makes 1, and two changes of
    // member 103 with one of 201 make 4. These totals also catch rows whose links are in none of
    // the cases.
    EXPECT_EQ(rowsOf(added).size(), 2);
    EXPECT_EQ(rowsOf(gone).size(), 1);
    EXPECT_EQ(rowsOf(changes).size(), 4);

    // All ten columns, as the results table has them; the header stays, the
    // filter covers the rows.
    const TResultsRow newMember = member(105, kAlpha);
    for (int column = 0; column < ResultsColumns::Count; ++column) {
        // The date is left out here because its cell is a real date, not the row's text; its type
        // is checked below.
        if (column != ResultsColumns::RegistrationDate) {
            EXPECT_EQ(text(added, 1, column), newMember[column]) << column;
        }
        EXPECT_EQ(text(added, 0, column), ResultsColumns::titles()[column]);
    }
    EXPECT_EQ(TXlsxReadBack::cell(added, 1, ResultsColumns::RegistrationDate).value("type").toString(), "d");
    EXPECT_EQ(TXlsxReadBack::cell(added, 1, ResultsColumns::Link).value("link").toString(), linkOf(105));
    // The INN must stay text although it is made of digits: as a number it would lose a leading
    // zero.
    EXPECT_EQ(TXlsxReadBack::cell(added, 1, ResultsColumns::Inn).value("type").toString(), "s");
    EXPECT_EQ(added.value("freeze").toString(), "A2");
    // The filter takes in the header and the data rows: ten columns, A to J, with one new member
    // end at J2; the six columns of the changes with three lines end at F4.
    EXPECT_EQ(added.value("filter").toString(), "A1:J2");
    EXPECT_EQ(changes.value("filter").toString(), "A1:F4");

    // A change line: the member as it is now, the old and the new value.
    const QStringList header{"Сокращенное наименование", "ИНН", "Ссылка", "Что изменилось", "Было", "Стало"};
    const QStringList phoneLine{"ООО 'Член 201'", "7700000201", linkOf(201), "Телефон", "+7 (495) 000-0201",
                                "+7 (495) 999-99-99"};
    // at(0) throws when the member has no change line, which fails the test here instead of
    // letting it compare some other row.
    const int phoneRow = rowsWithLink(changes, 2, linkOf(201)).at(0);
    for (int column = 0; column < header.size(); ++column) {
        EXPECT_EQ(text(changes, 0, column), header[column]);
        EXPECT_EQ(text(changes, phoneRow, column), phoneLine[column]) << column;
    }
    EXPECT_EQ(TXlsxReadBack::cell(changes, phoneRow, 2).value("link").toString(), linkOf(201));
    // The first of member 103's two lines, which is the status change, as the case above has
    // checked. Its name column shows the new name, not «Старое имя», although the name changed
    // too.
    const int statusRow = rowsWithLink(changes, 2, linkOf(103)).at(0);
    EXPECT_EQ(text(changes, statusRow, 0), "ООО 'Член 103'");
    EXPECT_EQ(text(changes, statusRow, 4), kMember);
    EXPECT_EQ(text(changes, statusRow, 5), "Исключен");

    // Counts per SRO, in numbers a spreadsheet adds up. With a row of the new
    // file cut short, nobody is judged gone: the row may have been theirs.
    const QJsonObject summary = book.sheet(QStringLiteral("Сводка"));
    // The files compared stand above the table, apart from its columns.
    const QList<QVariantList> expected{
        {"Прошлый сбор", oldPath()},
        {"Этот сбор", newPath()},
        {},
        {"СРО", "Новые", "Выбыли", "Изменились", "Сменили статус", "Было организаций", "Стало организаций",
         "Не сравнивались", "Почему"},
        {kAlpha, 1, QVariant(), 1, 1, 3, 3, 1, "в этом сборе есть оборванные строки: выбывшие не определены"},
        {kBeta, 0, QVariant(), 1, 0, 4, 4},
        {kGamma, 0, QVariant(), 0, 0, 1, 0, 1, "в этом сборе есть оборванные строки: выбывшие не определены"},
        {"Всего", 1, QVariant(), 2, 1, 8, 7, 2},
        {},
        // Without the runs' records nobody knows which lists were read whole.
        {"Замечание", QStringLiteral("Полнота сборов неизвестна (файл %1data-february.run.txt не найден): СРО "
                                     "сопоставлены по названию, выбывшие определены только по СРО, которые есть "
                                     "в этом сборе")
                          .arg(m_folder.path())},
        {"Замечание", QStringLiteral("В файле %1 пропущено оборванных строк: 1; эти организации не "
                                     "сравнивались")
                          .arg(newPath())},
        {"Замечание", QStringLiteral("В файле %1 строк с уже бывшей ссылкой: 1; учтена последняя строка каждой ссылки")
                          .arg(oldPath())},
        {"Замечание", QStringLiteral("В файле %1 строк с уже бывшей ссылкой: 1; учтена последняя строка каждой ссылки")
                          .arg(newPath())},
    };
    // Must stop the test on a mismatch, since the loops below take the row numbers from the
    // expected table.
    ASSERT_EQ(rowsOf(summary).size(), expected.size());
    for (int row = 0; row < expected.size(); ++row) {
        for (int column = 0; column < expected[row].size(); ++column) {
            SCOPED_TRACE(testing::Message() << "«Сводка», row " << row << ", column " << column);
            const QJsonObject cell = TXlsxReadBack::cell(summary, row, column);
            const QVariant& wanted = expected[row][column];
            if (wanted.isNull()) {
                EXPECT_TRUE(TXlsxReadBack::isEmpty(cell));
                continue;
            }
            EXPECT_EQ(cell.value("value").toVariant(), wanted);
            // Qt finds the text "1" equal to the number 1.
            EXPECT_EQ(cell.value("type").toString(), wanted.typeId() == QMetaType::Int ? "n" : "s");
        }
    }
}

TEST_F(TChangesCommandTest, RefusesWhatItCannotCompare) {
    const QString foreign = m_folder.path() + QStringLiteral("foreign.csv");
    // Well-formed lines under a foreign header, so the refusal has to come from the header or the
    // columns and not from broken text.
    writeFile(foreign, "\"a\";\"b\"\r\n\"1\";\"2\"\r\n");
    const QString link = m_folder.path() + QStringLiteral("link.xlsx");
    // A second name for the old results file itself, not a copy. Comparing paths cannot show that
    // the two are one file, yet --output with this name must be refused like the file's own path.
    std::filesystem::create_hard_link(oldPath().toStdString(), link.toStdString());
    const QByteArray oldBytes = fileBytes(oldPath());
    // The message is only the beginning of what is expected after the program's name, so a case
    // may stop before a part that varies, as the one ending in «папка » does.
    const struct {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{"changes", oldPath()}, QStringLiteral("нужны два файла результатов: старый и новый")},
        {{"changes", oldPath(), newPath(), "лишний"}, QStringLiteral("лишний аргумент «лишний»")},
        {{"changes", oldPath(), newPath(), "--outpt", "t.xlsx"}, QStringLiteral("неизвестный параметр «outpt»")},
        {{"changes", oldPath(), "нет.csv"}, QStringLiteral("файл ") + m_folder.path() + QStringLiteral("нет.csv не найден")},
        {{"changes", foreign, newPath()},
         QStringLiteral("Файл %1 не является файлом результатов этой программы").arg(foreign)},
        {{"changes", oldPath(), newPath(), "--output", newPath()},
         QStringLiteral("--output: таблица заменила бы файл результатов ") + newPath()},
        {{"changes", oldPath(), newPath(), "--output", link},
         QStringLiteral("--output: таблица заменила бы файл результатов ") + link},
        {{"changes", oldPath(), newPath(), "--output", "нет/t.xlsx"}, QStringLiteral("--output: папка ")},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.arguments.join(' ').toStdString());
        // Runs in the test's folder, so the relative names «нет.csv» and «нет/t.xlsx» are looked
        // up there; the expected message for the first contains that folder.
        const TConsoleResult result = TConsoleProcess::shipped(item.arguments, m_folder.path()).run();
        ASSERT_FALSE(result.abnormal);
        // A refusal gives 2, unlike the 1 of a comparison that was made but passed over a damaged
        // row.
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.output.isEmpty());
        EXPECT_TRUE(result.errorText().startsWith(QStringLiteral("orvanta-cli: ") + item.message))
            << result.errorText().toStdString();
        // The hard link made above is the only .xlsx file there may be: a refused command leaves
        // no table behind.
        EXPECT_EQ(m_folder.files(QStringLiteral("*.xlsx")), QStringList{QStringLiteral("link.xlsx")});
        EXPECT_EQ(fileBytes(newPath()), newFile());
        // Compared with the bytes read before the loop, so a write through the hard link would
        // show here too.
        EXPECT_EQ(fileBytes(oldPath()), oldBytes);
    }
}

}  // namespace
