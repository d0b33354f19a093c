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

    // The line before "Итого: …".
    QString lineBeforeSummary() const {
        const QStringList lines = reports.logLines();
        for (qsizetype index = 1; index < lines.size(); ++index) {
            if (lines[index].startsWith(QStringLiteral("Итого: ")))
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

    EXPECT_EQ(lineBeforeSummary(), tableLine());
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

    const QJsonObject sheet = book.sheet(QStringLiteral("О выгрузке"));
    EXPECT_EQ(about(sheet, QStringLiteral("Файл результатов")), QStringLiteral("data%1.csv").arg(kStartTick));
    EXPECT_EQ(about(sheet, QStringLiteral("Адрес списка")), registry.listPageAddress("7"));
    EXPECT_EQ(about(sheet, QStringLiteral("Записано организаций")), QStringLiteral("4"));
    EXPECT_EQ(about(sheet, QStringLiteral("Ошибок")), QStringLiteral("0"));
    EXPECT_EQ(about(sheet, QStringLiteral("Работа остановлена")), QStringLiteral("нет"));
    EXPECT_EQ(about(sheet, QStringLiteral("Версия программы")), QStringLiteral(ORVANTA_VERSION));
    // Counts and moments are cells a spreadsheet adds up and sorts, not texts.
    const QDateTime started = QDateTime::fromString(about(sheet, QStringLiteral("Начало работы")), Qt::ISODate);
    const QDateTime ended = QDateTime::fromString(about(sheet, QStringLiteral("Окончание работы")), Qt::ISODate);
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
    const QJsonObject sheet = book.sheet(QStringLiteral("О выгрузке"));
    EXPECT_EQ(about(sheet, QStringLiteral("Работа остановлена")), QStringLiteral("да"));
    EXPECT_EQ(about(sheet, QStringLiteral("Записано организаций")), QStringLiteral("2"));
    EXPECT_EQ(book.sheet(QStringLiteral("Организации")).value(QStringLiteral("rows")).toArray().size(), 3);
}

// The table is lost, nothing else: the reason is logged where the table's
// line would be, and the results file opens as it did before there was a table.
TEST_F(TRunTableTest, ATableThatCannotBeWrittenOpensTheResultsFile) {
    scriptMembers();
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("data%1.xlsx").arg(kStartTick)));
    run({registry.listPageAddress("7")});

    EXPECT_TRUE(lineBeforeSummary().startsWith(QStringLiteral("Ошибка: Не удалось записать таблицу ") + tablePath()))
        << lineBeforeSummary().toStdString();
    EXPECT_EQ(reports.logLines().back(), QStringLiteral("Открываем файл с результатами"));
    EXPECT_EQ(opened, QStringList{resultsPath()});
    EXPECT_EQ(resultRows().size(), 1 + static_cast<int>(std::size(kMembers)));
}

}  // namespace
