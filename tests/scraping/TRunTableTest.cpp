// The table a run leaves beside its results file, read back by openpyxl.

#include "TRunFixture.h"
#include "support/QtPrinters.h"
#include "support/TXlsxReadBack.h"

#include "results/ResultsColumns.h"
#include "results/TResultsReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <optional>

namespace {

struct TFixtureMember {
    QString id;
    QString shortName;
    QString inn;
    QString date;
    QString phone;
    QString director;
};

// The texts a spreadsheet reads wrong from the CSV: leading zeros, a
// 12-digit number, phones with "+", a guarded formula, dates in both forms
// and an invalid one, quotes.
const TFixtureMember kMembers[] = {
    {"7-1", "ООО \"Адыгея\"", "0105012345", "2015-03-04 10:11:12", "+79161234567", "Петров \"Старший\" П. П."},
    {"7-2", "ИП Иванов", "770123456789", "04.03.2015", "+7 (495) 123-45-67", "Иванов И. И."},
    {"7-3", "=1+1", "7701234567", "2015-02-30", "=2+2", "-Сидоров"},
    {"7-4", "АО Ромашка", "", "", "", ""},
};

class TRunTableTest : public TScrapeRunTest {
protected:
    void scriptMembers() {
        QJsonArray items;
        for (const TFixtureMember& member : kMembers) {
            QJsonObject item = TScriptedRegister::memberItem(member.id);
            item["short_description"] = member.shortName;
            item["inn"] = member.inn;
            item["registry_registration_date_time_string"] = member.date;
            items.append(item);
            QJsonObject info = TScriptedRegister::memberInfo(member.id);
            QJsonObject data = info["data"].toObject();
            data["phones"] = member.phone;
            data["director"] = member.director;
            info["data"] = data;
            registry.answer(registry.memberInfoAddressOf(member.id),
                            QString::fromUtf8(QJsonDocument(info).toJson(QJsonDocument::Compact)));
        }
        const QJsonObject page{{"data", QJsonObject{{"count", "4"}, {"countPages", 1}, {"data", items}}}};
        registry.answer(base + "/api/sro/7/member/list",
                        QString::fromUtf8(QJsonDocument(page).toJson(QJsonDocument::Compact)));
    }

    // The table's line: the one before "Открываем файл с результатами".
    QString tableLogLine() const {
        const QStringList lines = reports.logLines();
        for (qsizetype index = 1; index < lines.size(); ++index) {
            if (lines[index] == QStringLiteral("Открываем файл с результатами"))
                return lines[index - 1];
        }
        return {};
    }

    static QString about(const QJsonObject& sheet, const QString& label) {
        for (const QJsonValue& row : sheet.value(QStringLiteral("rows")).toArray()) {
            if (row.toArray().at(0).toObject().value(QStringLiteral("value")).toString() == label)
                return row.toArray().at(1).toObject().value(QStringLiteral("value")).toVariant().toString();
        }
        return QStringLiteral("<none>");
    }
};

TEST_F(TRunTableTest, TheTableHoldsTheRowsWithTheirTypesAndIsWhatOpens) {
    scriptMembers();
    run({registry.listPageAddress("7")});

    EXPECT_EQ(tableLogLine(), tableLine());
    EXPECT_EQ(opened, QStringList{tablePath()});

    const TXlsxReadBack book = TXlsxReadBack::read(tablePath());
    ASSERT_TRUE(book.isValid()) << book.problem().toStdString();
    const QJsonObject table = book.sheet(QStringLiteral("Организации"));
    for (int column = 0; column < ResultsColumns::Count; ++column)
        EXPECT_EQ(TXlsxReadBack::cell(table, 0, column).value(QStringLiteral("value")).toString(),
                  ResultsColumns::titles()[column]);

    // Every cell holds the register's text as the CSV's reader gives it: a
    // text cell, but a date cell for a valid date and a link (a HYPERLINK
    // formula showing the address) for the link.
    TResultsReader reader(resultsPath());
    int row = 0;
    while (const std::optional<TResultsRow> fields = reader.next()) {
        ++row;
        for (int column = 0; column < ResultsColumns::Count; ++column) {
            const QJsonObject cell = TXlsxReadBack::cell(table, row, column);
            const QString& text = (*fields)[column];
            const std::string where =
                QStringLiteral("row %1 column %2: %3").arg(row).arg(column).arg(text).toStdString();
            if (text.isEmpty()) {
                EXPECT_TRUE(cell.value(QStringLiteral("value")).isNull()) << where;
            } else if (column == ResultsColumns::RegistrationDate && row <= 2) {
                EXPECT_EQ(cell.value(QStringLiteral("type")).toString(), QStringLiteral("d")) << where;
                EXPECT_EQ(cell.value(QStringLiteral("value")).toString(), QStringLiteral("2015-03-04")) << where;
            } else if (column == ResultsColumns::Link) {
                EXPECT_EQ(cell.value(QStringLiteral("type")).toString(), QStringLiteral("f")) << where;
                EXPECT_EQ(cell.value(QStringLiteral("value")).toString(), text) << where;
            } else {
                EXPECT_EQ(cell.value(QStringLiteral("type")).toString(), QStringLiteral("s")) << where;
                EXPECT_EQ(cell.value(QStringLiteral("value")).toString(), text) << where;
            }
        }
        EXPECT_EQ(TXlsxReadBack::cell(table, row, ResultsColumns::Link).value(QStringLiteral("link")).toString(),
                  (*fields)[ResultsColumns::Link]);
    }
    ASSERT_EQ(row, static_cast<int>(std::size(kMembers)));
    // The cells the CSV loses in a spreadsheet, spelled out.
    EXPECT_EQ(TXlsxReadBack::cell(table, 1, 3).value(QStringLiteral("value")).toString(), QStringLiteral("0105012345"));
    EXPECT_EQ(TXlsxReadBack::cell(table, 2, 3).value(QStringLiteral("value")).toString(),
              QStringLiteral("770123456789"));
    EXPECT_EQ(TXlsxReadBack::cell(table, 1, 5).value(QStringLiteral("value")).toString(),
              QStringLiteral("+79161234567"));
    EXPECT_EQ(TXlsxReadBack::cell(table, 3, 0).value(QStringLiteral("value")).toString(), QStringLiteral("=1+1"));
    EXPECT_EQ(TXlsxReadBack::cell(table, 3, 4).value(QStringLiteral("value")).toString(), QStringLiteral("2015-02-30"));
    EXPECT_EQ(TXlsxReadBack::cell(table, 1, 8).value(QStringLiteral("value")).toString(),
              QStringLiteral("Петров \"Старший\" П. П."));
    EXPECT_EQ(TXlsxReadBack::cell(table, 1, 0).value(QStringLiteral("value")).toString(),
              QStringLiteral("ООО 'Адыгея'"));

    const QJsonObject sheet = book.sheet(QStringLiteral("О сборе"));
    EXPECT_EQ(about(sheet, QStringLiteral("Файл результатов")), QStringLiteral("data%1.csv").arg(kStartTick));
    EXPECT_EQ(about(sheet, QStringLiteral("Ссылка на список")), registry.listPageAddress("7"));
    EXPECT_EQ(about(sheet, QStringLiteral("Записано организаций")), QStringLiteral("4"));
    EXPECT_EQ(about(sheet, QStringLiteral("Ошибок")), QStringLiteral("0"));
    EXPECT_EQ(about(sheet, QStringLiteral("Запуск остановлен")), QStringLiteral("нет"));
    EXPECT_EQ(about(sheet, QStringLiteral("Версия программы")), QStringLiteral(ORVANTA_VERSION));
    // Counts and moments are cells a spreadsheet adds up and sorts, not texts.
    const QDateTime started = QDateTime::fromString(about(sheet, QStringLiteral("Начало запуска")), Qt::ISODate);
    const QDateTime ended = QDateTime::fromString(about(sheet, QStringLiteral("Окончание запуска")), Qt::ISODate);
    EXPECT_TRUE(started.isValid() && ended.isValid() && started <= ended);
    const QJsonArray aboutRows = sheet.value(QStringLiteral("rows")).toArray();
    for (const QJsonValue& row : aboutRows) {
        const QString label = row.toArray().at(0).toObject().value(QStringLiteral("value")).toString();
        const QJsonObject value = row.toArray().at(1).toObject();
        SCOPED_TRACE(label.toStdString());
        if (label == QStringLiteral("Записано организаций") || label == QStringLiteral("Ошибок")) {
            EXPECT_EQ(value.value(QStringLiteral("type")).toString(), QStringLiteral("n"));
        }
        if (label.startsWith(QStringLiteral("Начало")) || label.startsWith(QStringLiteral("Окончание"))) {
            EXPECT_EQ(value.value(QStringLiteral("format")).toString(), QStringLiteral("dd.mm.yyyy hh:mm:ss"));
        }
    }

    // «Организации» prints across the page, one page wide, its header on each.
    const QJsonObject print = table.value(QStringLiteral("print")).toObject();
    EXPECT_EQ(print.value(QStringLiteral("orientation")).toString(), QStringLiteral("landscape"));
    EXPECT_EQ(print.value(QStringLiteral("fitToWidth")).toInt(), 1);
    EXPECT_EQ(print.value(QStringLiteral("titleRows")).toString(), QStringLiteral("$1:$1"));
}

TEST_F(TRunTableTest, AStoppedRunSaysSo) {
    scriptMembers();
    // The answer to the third member's request comes after the stop: discarded.
    afterRequest = [this](const TScriptedRegister::TRequest& request) {
        if (request.address == registry.memberInfoAddressOf("7-3"))
            control.requestStop();
    };
    run({registry.listPageAddress("7")});

    EXPECT_EQ(opened, QStringList{tablePath()});
    const TXlsxReadBack book = TXlsxReadBack::read(tablePath());
    ASSERT_TRUE(book.isValid()) << book.problem().toStdString();
    const QJsonObject sheet = book.sheet(QStringLiteral("О сборе"));
    EXPECT_EQ(about(sheet, QStringLiteral("Запуск остановлен")), QStringLiteral("да"));
    EXPECT_EQ(about(sheet, QStringLiteral("Записано организаций")), QStringLiteral("2"));
    EXPECT_EQ(book.sheet(QStringLiteral("Организации")).value(QStringLiteral("rows")).toArray().size(), 3);
}

// The table is lost, nothing else: the reason is logged where the table's
// line would be, and the results file opens as it did before there was a table.
TEST_F(TRunTableTest, ATableThatCannotBeWrittenOpensTheResultsFile) {
    scriptMembers();
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("data%1.xlsx").arg(kStartTick)));
    run({registry.listPageAddress("7")});

    EXPECT_TRUE(tableLogLine().startsWith(QStringLiteral("Ошибка: Не удалось записать таблицу ") + tablePath()))
        << tableLogLine().toStdString();
    EXPECT_EQ(reports.logLines().back(), QStringLiteral("Открываем файл с результатами"));
    EXPECT_EQ(opened, QStringList{resultsPath()});
    EXPECT_EQ(resultRows().size(), 1 + static_cast<int>(std::size(kMembers)));
}

// The table of a large run takes long: the log is saved before it, so a
// process ended meanwhile leaves the log, whose last line says how to make
// the table. The whole log is saved again at the end.
TEST_F(TRunTableTest, TheLogIsSavedBeforeTheTableAndSaysHowToMakeIt) {
    scriptMembers();
    std::optional<bool> tableThereAtSave;
    reports.onSave = [&](const QString&) { tableThereAtSave = QFile::exists(tablePath()); };
    run({registry.listPageAddress("7")});

    const QStringList events = reports.events();
    const QStringList saves = reports.withPrefix(QStringLiteral("saved:"));
    ASSERT_EQ(saves.size(), 1) << events.join('\n').toStdString();
    const qsizetype saved = events.indexOf(QStringLiteral("saved:") + saves.front());
    EXPECT_EQ(tableThereAtSave, std::optional<bool>(false));
    EXPECT_EQ(events.value(saved - 1), QStringLiteral("log:Итого: записано организаций: 4, ошибок: 0"));
    EXPECT_EQ(events.value(saved + 1), QStringLiteral("log:") + tableLine());
    EXPECT_EQ(saves.front(), QStringLiteral("Таблица для Excel ещё не записана. Если файла data%1.xlsx нет, "
                                            "сделайте его командой: orvanta-cli xlsx data%1.csv")
                                 .arg(kStartTick));
    EXPECT_EQ(events.constLast(), QStringLiteral("end"));
}

// Whatever the desktop answers, the run ends as always; a file no program
// takes, or an open that failed, is said in the log.
TEST_F(TRunTableTest, TheDesktopsAnswerToTheOpenIsLogged) {
    const struct {
        TShellOpenOutcome answer;
        const char* line;
    } cases[] = {
        {TShellOpenOutcome::Opened, nullptr},
        {TShellOpenOutcome::NoProgram, "Не найдена программа для открытия файла data%1.xlsx, открываем папку с ним"},
        {TShellOpenOutcome::Failed, "Не удалось открыть файл data%1.xlsx"},
    };
    scriptMembers();
    for (const auto& openCase : cases) {
        SCOPED_TRACE(static_cast<int>(openCase.answer));
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        reports.clear();
        now = kStartTick;
        openAnswer = openCase.answer;
        run({registry.listPageAddress("7")});
        const QStringList log = reports.logLines();
        if (openCase.line == nullptr) {
            EXPECT_EQ(log.constLast(), QStringLiteral("Открываем файл с результатами"));
        } else {
            EXPECT_EQ(log.constLast(), QString::fromUtf8(openCase.line).arg(kStartTick));
            EXPECT_EQ(log.value(log.size() - 2), QStringLiteral("Открываем файл с результатами"));
        }
        EXPECT_EQ(reports.events().constLast(), QStringLiteral("end"));
    }
}

// The tick count that numbers results files starts again at every boot: a
// name that is taken goes to the next number, and the earlier file stays.
TEST_F(TRunTableTest, ATakenResultsNameIsLeftAloneForTheNextNumber) {
    scriptMembers();
    const QByteArray earlier = QByteArrayLiteral("an earlier run's rows\r\n");
    for (const std::uint32_t tick : {kStartTick, kStartTick + 1}) {
        QFile file(folder + QStringLiteral("data%1.csv").arg(tick));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    run({registry.listPageAddress("7")});

    for (const std::uint32_t tick : {kStartTick, kStartTick + 1}) {
        QFile file(folder + QStringLiteral("data%1.csv").arg(tick));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), earlier);
    }
    const QString taken = QStringLiteral("data%1.csv").arg(kStartTick + 2);
    EXPECT_EQ(reports.logLines().value(0), QStringLiteral("Данные будут записываться в файл ") + folder + taken);
    QFile results(folder + taken);
    ASSERT_TRUE(results.open(QIODevice::ReadOnly));
    EXPECT_EQ(results.readAll().count("\r\n"), 1 + 4);
    EXPECT_EQ(opened, QStringList{folder + QStringLiteral("data%1.xlsx").arg(kStartTick + 2)});
}

// A table cut off by the close deadline leaves its temporary file; the next
// run removes such files of the program's own and no file of the user's.
TEST_F(TRunTableTest, TheNextRunRemovesTablesLeftUnfinished) {
    const QStringList unfinished = {QStringLiteral("data5.xlsx.tmp"), QStringLiteral("data-7.xlsx.tmp")};
    const QStringList users = {QStringLiteral("data.xlsx.tmp"), QStringLiteral("mydata5.xlsx.tmp"),
                               QStringLiteral("data5.xlsx"), QStringLiteral("data5x.xlsx.tmp"),
                               QStringLiteral("data5.csv.tmp")};
    for (const QString& name : unfinished + users) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("part");
    }
    scriptMembers();
    run({registry.listPageAddress("7")});

    for (const QString& name : unfinished)
        EXPECT_FALSE(QFile::exists(folder + name)) << name.toStdString();
    for (const QString& name : users)
        EXPECT_TRUE(QFile::exists(folder + name)) << name.toStdString();
    EXPECT_TRUE(QFile::exists(tablePath()));
}

}  // namespace
