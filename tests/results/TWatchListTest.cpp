// watch.txt read line by line: what is an entry, what is reported and passed
// over, and which members an entry answers to.
#include "results/TComparisonSummary.h"
#include "results/TWatchList.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TWatchListTest, EachLineIsAnInnALinkNothingOrAProblem) {
    const struct {
        const char* line;
        bool entry;
        // The member it answers to: link and ИНН.
        const char* link;
        const char* inn;
    } cases[] = {
        {"7701234567", true, "", "7701234567"},
        {"770123456789", true, "", "770123456789"},
        {"  7701234567\t", true, "", "7701234567"},
        {"https://reestr.orvanta.ru/member/5001", true, "https://reestr.orvanta.ru/member/5001", ""},
        // What a browser adds after the id is not part of the link.
        {"https://reestr.orvanta.ru/member/5001/?tab=info", true, "https://reestr.orvanta.ru/member/5001", ""},
        {"", false, nullptr, nullptr},
        {"   ", false, nullptr, nullptr},
        {"77012345678", false, nullptr, nullptr},
        {"770123456", false, nullptr, nullptr},
        {"ООО «Ромашка»", false, nullptr, nullptr},
        {"https://reestr.orvanta.ru/sro/78/member/list", false, nullptr, nullptr},
        {"7701 234567", false, nullptr, nullptr},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.line);
        // The line stands third, after two blank ones.
        const TWatchList list = TWatchList::fromText(QStringLiteral("\r\n\r\n") + QString::fromUtf8(item.line));
        const bool blank = QString::fromUtf8(item.line).trimmed().isEmpty();
        EXPECT_EQ(list.entries().size(), item.entry ? 1U : 0U);
        if (item.entry) {
            EXPECT_TRUE(list.problems().isEmpty());
            EXPECT_EQ(list.entries().front().line, 3);
            EXPECT_EQ(list.entriesOf(QString::fromUtf8(item.link), QString::fromUtf8(item.inn)), std::vector<int>{0});
            // Another member answers to nothing.
            EXPECT_TRUE(list.entriesOf(QStringLiteral("https://reestr.orvanta.ru/member/9"), QStringLiteral("7700000000"))
                            .empty());
        } else if (blank) {
            EXPECT_TRUE(list.problems().isEmpty());
        } else {
            ASSERT_EQ(list.problems().size(), 1);
            EXPECT_TRUE(list.problems().front().startsWith(QStringLiteral("watch.txt, строка 3: ")))
                << list.problems().front().toStdString();
        }
    }
}

TEST(TWatchListTest, AMemberAnswersToEveryEntryNamingItOnce) {
    const TWatchList list = TWatchList::fromText(QStringLiteral(
        "7701234567\nhttps://r/member/1\nчепуха\n7701234567\nhttps://r/member/1/?tab=info\n"));
    ASSERT_EQ(list.entries().size(), 4U);
    EXPECT_EQ(list.problems().size(), 1);
    EXPECT_EQ(list.entriesOf(QStringLiteral("https://r/member/1"), QStringLiteral("7701234567")),
              (std::vector<int>{0, 1, 2, 3}));
}

// Watched by its ИНН and by its link, an organisation that left is one name in
// the log line and one box line, while both entries count.
TEST(TWatchListTest, AMemberOfTwoEntriesIsNamedOnceInTheLogAndTheBox) {
    TResultsRow row;
    row[ResultsColumns::ShortName] = QStringLiteral("ООО «Ромашка»");
    row[ResultsColumns::Inn] = QStringLiteral("7701234567");
    row[ResultsColumns::Link] = QStringLiteral("https://r/member/1");
    TComparisonSummary summary;
    summary.watchEntries = {QStringLiteral("7701234567"), QStringLiteral("https://r/member/1")};
    for (const int entry : {0, 1})
        summary.watched.push_back({entry, row, QStringLiteral("выбыла"), true, true});
    EXPECT_EQ(watchedLine(summary), QStringLiteral("Наблюдение: изменения у 2 из 2\u00A0— ООО «Ромашка» (выбыла)"));
    EXPECT_EQ(watchAlerts(summary), QStringList{QStringLiteral("ООО «Ромашка», ИНН 7701234567: выбыла")});
}

}  // namespace
