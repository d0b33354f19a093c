// orvanta-cli changes over two collections whose runs left their records:
// SROs matched by their lists, members gone only from lists read whole, new
// only in lists both read, and «Сводка» saying what was passed over and why.
#include "TConsoleProcess.h"
#include "TConsoleTestSupport.h"

#include "results/ResultsLine.h"
#include "support/QtPrinters.h"
#include "support/TXlsxReadBack.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QSet>

namespace {

const QString kAlpha = QStringLiteral("СРО «Альфа»");
const QString kBeta = QStringLiteral("СРО «Бета»");
const QString kGamma = QStringLiteral("СРО «Гамма»");
// The list's address is what identifies an SRO across two recorded runs; the name may differ
// between them.
const QString kListA = QStringLiteral("https://reestr.orvanta.ru/sro/1/members");
const QString kListB = QStringLiteral("https://reestr.orvanta.ru/sro/2/members");
const QString kListC = QStringLiteral("https://reestr.orvanta.ru/sro/3/members");

QString linkOf(int id) { return QStringLiteral("https://reestr.orvanta.ru/member/%1").arg(id); }

// The status is a parameter because it is the one field, besides the SRO, that the cases change
// for a member; the rest follows from the id.
TResultsRow member(int id, const QString& sro, const QString& status = QStringLiteral("Является членом")) {
    return {QStringLiteral("ООО 'Член %1'").arg(id),
            sro,
            status,
            QStringLiteral("77%1").arg(id, 8, 10, QLatin1Char('0')),
            QStringLiteral("2012-05-17"),
            QStringLiteral("+7 (495) 000-0%1").arg(id),
            QStringLiteral("101000 Москва"),
            QStringLiteral("Москва"),
            QStringLiteral("Иванов И. И."),
            linkOf(id)};
}

// One list as a run's record tells of it.
struct TListFixture {
    QString address;
    QString sroName;
    // Becomes "read" or "unread" in the list's finished line. Unread means that a member absent
    // from the rows proves nothing.
    bool readToEnd = true;
    // Ids of members the run saw in the list but has no row for; each becomes a missing line with
    // the member's link.
    QList<int> missing = {};
};

// The cases fill this by position (rows, lists, tail, withRecord, check), so a new field belongs
// at the end, with a default.
struct TSideFixture {
    std::vector<TResultsRow> rows;
    std::vector<TListFixture> lists;
    // What follows the rows: a line cut short, a repeated row.
    QByteArray tail = {};
    // False leaves the record file out, and the program has to match SROs by name.
    bool withRecord = true;
    // A status check's file: each row's list fields and its list's address.
    bool check = false;
};

// Builds the results file in either of its two forms: a collection's row is written as it stands,
// while a check's row is cut down to five fields and its list's address.
QByteArray resultsBytes(const TSideFixture& side) {
    const TResultsKind kind = side.check ? TResultsKind::Check : TResultsKind::Collection;
    QByteArray bytes = resultsHeaderLineBytes(kind) + "\r\n";
    for (const TResultsRow& row : side.rows) {
        if (!side.check) {
            bytes += resultsLineBytes(row) + "\r\n";
            continue;
        }
        QString list;
        // The row knows its SRO only by name, so the address is looked up among the side's lists.
        // Both must use the same name, or the address stays empty.
        for (const TListFixture& known : side.lists) {
            if (known.sroName == row[ResultsColumns::Sro])
                list = known.address;
        }
        const QStringList fields{row[ResultsColumns::ShortName], row[ResultsColumns::Status],
                                 row[ResultsColumns::Inn],       row[ResultsColumns::RegistrationDate],
                                 row[ResultsColumns::Link],      list};
        bytes += resultsLineBytes(fields) + "\r\n";
    }
    // The tail follows the last row's line end, so it starts a line of its own.
    return bytes + side.tail;
}

// Written by hand in the record's documented form, as a later reader meets it.
QByteArray recordBytes(const QString& resultsName, const TSideFixture& side) {
    QString text = QStringLiteral("orvanta run record 1\nresults\t%1\n").arg(resultsName);
    if (side.check)
        text += QStringLiteral("kind\tcheck\n");
    text += QStringLiteral("started\t2026-11-01T08:00:00.000Z\n");
    for (const TListFixture& list : side.lists)
        text += QStringLiteral("address\t%1\n").arg(list.address);
    // The sro, missing and finished lines name a list by its place among the address lines,
    // counted from 0. For lastMonth(), «Альфа» is 0 and «Бета» is 1, so the address lines and this
    // loop must go through the lists in the same order.
    for (std::size_t index = 0; index < side.lists.size(); ++index) {
        const TListFixture& list = side.lists[index];
        // A check's rows carry no SRO's name.
        if (!side.check)
            text += QStringLiteral("sro\t%1\t%2\n").arg(index).arg(list.sroName);
        for (const int id : list.missing)
            text += QStringLiteral("missing\t%1\t%2\n").arg(index).arg(linkOf(id));
        // Written for an unread list too: the list was dealt with, but not to its end.
        text += QStringLiteral("finished\t%1\t%2\n").arg(index).arg(list.readToEnd ? "read" : "unread");
    }
    return (text + QStringLiteral("ended\t2026-11-01T09:00:00.000Z\t0\t0\n")).toUtf8();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Goes through a variant so that a number cell gives its digits as text.
QString text(const QJsonObject& sheet, int row, int column) {
    return TXlsxReadBack::cell(sheet, row, column).value(QStringLiteral("value")).toVariant().toString();
}

// Gives a set, so the order of the rows plays no part in the comparison. Row 0, the header, is
// passed over.
QSet<QString> linksIn(const QJsonObject& sheet, int column) {
    QSet<QString> links;
    const int rows = static_cast<int>(sheet.value(QStringLiteral("rows")).toArray().size());
    for (int row = 1; row < rows; ++row)
        links.insert(text(sheet, row, column));
    return links;
}

QSet<QString> links(std::initializer_list<int> ids) {
    QSet<QString> result;
    for (const int id : ids)
        result.insert(linkOf(id));
    return result;
}

// «Сводка» as lines of its cells joined by "|", trailing empty cells left out.
// Last month: «Альфа» (list A) with 1, 2, 3; «Бета» (list B) with 11, 12.
TSideFixture lastMonth() {
    return {{member(1, kAlpha), member(2, kAlpha), member(3, kAlpha), member(11, kBeta), member(12, kBeta)},
            {{kListA, kAlpha}, {kListB, kBeta}}};
}

// A status check of this month: member 2 excluded, 3 gone, 4 new.
TSideFixture checkThisMonth() {
    // The empty braces are the tail; the two values after them say that there is a record and that
    // the file is a check's.
    return {{member(1, kAlpha), member(2, kAlpha, QStringLiteral("Исключен")), member(4, kAlpha), member(11, kBeta),
             member(12, kBeta)},
            {{kListA, kAlpha}, {kListB, kBeta}},
            {},
            true,
            true};
}

// The sets and the changes must match the sheets exactly, whereas the summary names only the lines
// that matter to the case; others may stand beside them.
struct TCase {
    const char* what;
    TSideFixture before;
    TSideFixture now;
    QSet<QString> added;
    QSet<QString> gone;
    // "link|column" of each change line.
    QStringList changes;
    // Lines «Сводка» must hold (cells joined by "|").
    QStringList summary;
    int exitCode = 0;
    // A line the counts on the error stream must hold.
    QString errorLine = QString();
};

TEST(TChangesRecordsTest, MembersAreNewOrGoneOnlyWhereBothCollectionsReadTheList) {
    // The new name goes with the old address kListA. With records on both sides the rename is a
    // single note; in the last case, without the old record, the same rename shows as a changed
    // СРО for each member still there, and member 3 is not found gone.
    const QString alphaRenamed = QStringLiteral("СРО «Альфа-Строй»");
    // A summary line reads: SRO, new, gone, changed, changed status, before, now, not compared,
    // reason. An empty third field means that the members gone could not be determined, unlike 0.
    // Where member 2's row is missing and 3 is absent, «Альфа» gives 0|1|0|0|3|1|1: 3 is gone,
    // three members were there before, one is now, and 2 is passed over. With no list in common,
    // the total of 6 not compared is 3 + 2 old members and 1 new.
    const TCase cases[] = {
        {"the SRO renamed: the same list, one member gone, one new, one status changed; the rename is a note, "
         "no member's change",
         lastMonth(),
         {{member(1, alphaRenamed), member(2, alphaRenamed, QStringLiteral("Исключен")), member(4, alphaRenamed),
           member(11, kBeta), member(12, kBeta)},
          {{kListA, alphaRenamed}, {kListB, kBeta}}},
         links({4}),
         links({3}),
         {linkOf(2) + "|Статус члена СРО"},
         {alphaRenamed + "|1|1|1|1|3|3|0", "Всего|1|1|1|1|5|5|0",
          "Замечание|СРО переименована: " + kAlpha + " → " + alphaRenamed + " (список " + kListA + ")"}},
        {"a page that failed for good: nobody of the list is gone",
         lastMonth(),
         {{member(1, kAlpha), member(11, kBeta), member(12, kBeta)}, {{kListA, kAlpha, false}, {kListB, kBeta}}},
         {},
         {},
         {},
         {kAlpha + "|0||0|0|3|1|2|в этом сборе список прочитан не до конца: выбывшие не определены"}},
        {"a member whose row is missing is not gone; the others of the list are",
         lastMonth(),
         {{member(1, kAlpha), member(11, kBeta), member(12, kBeta)}, {{kListA, kAlpha, true, {2}}, {kListB, kBeta}}},
         {},
         links({3}),
         {},
         {kAlpha + "|0|1|0|0|3|1|1|строки организаций, не полученные в этом сборе, не считаются выбывшими"}},
        {"lists on one side only: a list added, a list dropped, each a line, nobody new or gone",
         lastMonth(),
         {{member(1, kAlpha), member(2, kAlpha), member(3, kAlpha), member(21, kGamma)},
          {{kListA, kAlpha}, {kListC, kGamma}}},
         {},
         {},
         {},
         {kBeta + "|0||0|0|2|0|2|списка нет в этом сборе",
          kGamma + "|0||0|0|0|1|1|список добавлен в этом сборе"}},
        {"no list in common: every list a line of its own, nobody new or gone",
         lastMonth(),
         {{member(21, kGamma)}, {{kListC, kGamma}}},
         {},
         {},
         {},
         {kAlpha + "|0||0|0|3|0|3|списка нет в этом сборе", kBeta + "|0||0|0|2|0|2|списка нет в этом сборе",
          kGamma + "|0||0|0|0|1|1|список добавлен в этом сборе", "Всего|0||0|0|5|1|6"},
         0,
         "Общих списков нет: новые и выбывшие не определены"},
        {"a check against a collection: the list fields alone compare; member 2's status, 3 gone, 4 new",
         lastMonth(),
         checkThisMonth(),
         links({4}),
         links({3}),
         {linkOf(2) + "|Статус члена СРО"},
         {kAlpha + "|1|1|1|1|3|3|0", "Прошлый сбор|%old", "Эта проверка|%new"}},
        {"a check against a check: the SROs known by their lists' addresses",
         {lastMonth().rows, lastMonth().lists, {}, true, true},
         checkThisMonth(),
         links({4}),
         links({3}),
         {linkOf(2) + "|Статус члена СРО"},
         {kListA + "|1|1|1|1|3|3|0", "Прошлая проверка|%old", "Эта проверка|%new"}},
        {"a list the old collection did not read whole gives no new members",
         {{member(1, kAlpha), member(11, kBeta), member(12, kBeta)}, {{kListA, kAlpha, false}, {kListB, kBeta}}},
         lastMonth(),
         {},
         {},
         {},
         {kAlpha + "|0|0|0|0|1|3|2|в прошлом сборе список прочитан не до конца: новые не определены"}},
        {"a line cut short in the new file: nobody is gone, noted, exit code 1",
         lastMonth(),
         {{member(1, kAlpha), member(2, kAlpha), member(3, kAlpha), member(11, kBeta)},
          {{kListA, kAlpha}, {kListB, kBeta}},
          resultsLineBytes(member(12, kBeta)).left(40) + "\r\n"},
         {},
         {},
         {},
         {kBeta + "|0||0|0|2|1|1|в этом сборе есть оборванные строки: выбывшие не определены",
          "Замечание|В файле %new пропущено оборванных строк: 1; эти организации не сравнивались"},
         1},
        {"a repeated link: the later row counts, and «Сводка» says so",
         lastMonth(),
         {{member(1, kAlpha), member(2, kAlpha), member(3, kAlpha), member(11, kBeta), member(12, kBeta),
           member(11, kBeta, QStringLiteral("Исключен"))},
          {{kListA, kAlpha}, {kListB, kBeta}}},
         {},
         {},
         {linkOf(11) + "|Статус члена СРО"},
         {"Замечание|В файле %new строк с уже бывшей ссылкой: 1; учтена последняя строка каждой ссылки"}},
        {"no record for the old file: today's rule, the rename hides the member gone",
         {lastMonth().rows, {}, {}, false},
         {{member(1, alphaRenamed), member(2, alphaRenamed), member(11, kBeta), member(12, kBeta)},
          {{kListA, alphaRenamed}, {kListB, kBeta}}},
         {},
         {},
         {linkOf(1) + "|СРО", linkOf(2) + "|СРО"},
         {"Замечание|Полнота сборов неизвестна (файл %folderdata1.run.txt не найден): СРО сопоставлены по названию, "
          "выбывшие определены только по СРО, которые есть в этом сборе"}},
    };

    for (const TCase& item : cases) {
        SCOPED_TRACE(item.what);
        // A new folder for each case, because the file names are the same each time: a record or a
        // table left by the case before would be taken for this one's.
        const TTestFolder folder;
        const QString oldPath = folder.path() + "data1.csv";
        const QString newPath = folder.path() + "data2.csv";
        writeFile(oldPath, resultsBytes(item.before));
        writeFile(newPath, resultsBytes(item.now));
        // The record lies beside its results file, with .run.txt in place of .csv; that name is
        // how the program finds it.
        if (item.before.withRecord)
            writeFile(folder.path() + "data1.run.txt", recordBytes("data1.csv", item.before));
        if (item.now.withRecord)
            writeFile(folder.path() + "data2.run.txt", recordBytes("data2.csv", item.now));

        const TConsoleResult result = TConsoleProcess::shipped({"changes", oldPath, newPath}, folder.path()).run();
        // An ASSERT here ends the whole test, so the cases after a crash or an unreadable table do
        // not run; the EXPECT checks let the loop go on.
        ASSERT_FALSE(result.abnormal);
        EXPECT_EQ(result.exitCode, item.exitCode) << result.errorText().toStdString();
        const TXlsxReadBack book = TXlsxReadBack::read(folder.path() + "changes-data1-data2.xlsx");
        ASSERT_TRUE(book.isValid()) << book.problem().toStdString();

        EXPECT_EQ(linksIn(book.sheet("Новые"), ResultsColumns::Link), item.added);
        EXPECT_EQ(linksIn(book.sheet("Выбыли"), ResultsColumns::Link), item.gone);
        const QJsonObject changes = book.sheet("Изменения");
        QStringList changeLines;
        for (int row = 1; row < changes.value("rows").toArray().size(); ++row)
            changeLines.append(text(changes, row, 2) + "|" + text(changes, row, 3));
        // Both lists are sorted, so a case need not know the order in which the sheet puts its
        // changes.
        changeLines.sort();
        QStringList expectedChanges = item.changes;
        expectedChanges.sort();
        EXPECT_EQ(changeLines, expectedChanges);
        if (!item.errorLine.isEmpty()) {
            EXPECT_TRUE(streamLines(result.error).contains(item.errorLine)) << result.errorText().toStdString();
        }
        const QStringList summary = TXlsxReadBack::rowTexts(book.sheet("Сводка"));
        // Takes a copy of the line because the paths are known only now that the folder exists.
        // contains() compares whole lines, so a wrong count or an extra reason at the end fails
        // the check.
        for (QString line : item.summary) {
            line.replace("%new", newPath).replace("%old", oldPath).replace("%folder", folder.path());
            EXPECT_TRUE(summary.contains(line)) << line.toStdString() << "\nin\n" << summary.join('\n').toStdString();
        }
    }
}

}  // namespace
