/*
 * Checks how TSkipList::fromText turns the text of a skip list into entries when some lines name
 * results files. The fixture writes real files through TResultsFile into a temporary folder, and
 * the test then passes that folder along with the text, so relative names can be found.
 */
#include "scraping/SkipList.h"

#include "platform/TFailure.h"
#include "scraping/MemberRecord.h"
#include "results/TResultsFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

MemberRecord memberWithLink(const QString& link, const QString& director = QStringLiteral("Иванов И. И.")) {
    MemberRecord record;
    // The values follow the column order, and the link must stay last, at index 9. The others are
    // filler.
    record.fields = {QStringLiteral("ООО 'Вектор'"), QStringLiteral("СРО"), QStringLiteral("Является членом"),
                     QStringLiteral("7700"), QStringLiteral("2012-05-17"), QStringLiteral("+7 812"),
                     QStringLiteral("Москва ул. Тверская"), QStringLiteral("Москва"), director, link};
    return record;
}

class TSkipListTest : public testing::Test {
protected:
    // The separator matters because file names are appended directly.
    QString folder() const { return m_folder.path() + QLatin1Char('/'); }

    // A results file as the program writes it.
    QString writeResults(const QString& name, const QStringList& links) {
        TResultsFile file(folder() + name);
        for (const QString& link : links)
            file.writeRow(memberWithLink(link).fields);
        // Closed here so that the rows are written out before the list reads the file.
        file.close();
        return folder() + name;
    }

    QTemporaryDir m_folder;
};

// Results files named in skip.txt stand for their links; the count covers
// the entries after that, and a file that cannot be used is named once.
TEST_F(TSkipListTest, ResultsFilesNamedInTheListStandForTheirLinks) {
    writeResults(QStringLiteral("data1.csv"), {QStringLiteral("https://r/member/1"), QStringLiteral("https://r/member/2")});
    QTemporaryDir elsewhere;
    // Lies outside folder() and has an upper-case extension, so it is found only if the path is
    // taken as it stands and the case of .CSV is ignored.
    const QString absolute = elsewhere.path() + QStringLiteral("/OLD.CSV");
    {
        // The block ends the file object's life before fromText opens the same path.
        TResultsFile file(absolute);
        file.writeRow(memberWithLink(QStringLiteral("https://r/member/3")).fields);
    }
    const TSkipList list = TSkipList::fromText(QStringLiteral("https://r/sro/5/member/list\r\n"
                                                              "  data1.csv  \r\n"
                                                              "\r\n") +
                                                   absolute + QStringLiteral("\nmissing.csv\n"),
                                               folder());
    // One address, two links from data1.csv and one from OLD.CSV make 4; the blank line and the
    // missing file add nothing.
    EXPECT_EQ(list.size(), 4);
    for (const char* entry : {"https://r/sro/5/member/list", "https://r/member/1", "https://r/member/2",
                              "https://r/member/3"})
        EXPECT_TRUE(list.contains(QString::fromLatin1(entry))) << entry;
    EXPECT_FALSE(list.contains(QStringLiteral("data1.csv")));
    // ASSERT stops the test here, as front() on an empty list is undefined.
    ASSERT_EQ(list.failures().size(), 1);
    // Said in plain Russian, not in the system's English words for it.
    EXPECT_EQ(list.failures().front(), QStringLiteral("Файл %1missing.csv не найден").arg(folder()));
}

}  // namespace
