// The recovery pass, the summary and member ids over the scripted register.

#include "TRunFixture.h"
#include "register/TRequestFailure.h"
#include "support/RunSummary.h"
#include "support/QtPrinters.h"

#include <QRegularExpression>
#include <gmock/gmock.h>

#include <map>
#include <optional>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Plays whole scrape runs against a scripted register and checks what is asked for a second time,
// what is counted as lost, and where the rows end up. A test first fills the register with lists
// and failures, then may hang a stop on a chosen request, and then executes the run. Afterwards it
// compares traces of the same run: the requests the register recorded, the log lines, the rows of
// the results file and, in some tests, the returned outcome. The register, the reports and the
// control belong to the fixture and are shared by the hooks and the checks, so failures and hooks
// must be in place before the run starts.
QString memberLink(const QString& base, const QString& id) { return base + "/member/" + id; }

// The "Ссылка" field of every row after the header, in order.
QStringList linksOf(const QList<QByteArray>& rows) {
    QStringList links;
    // Starting at 1 skips the header; with no rows, or the header alone, the result is an empty
    // list.
    for (qsizetype index = 1; index < rows.size(); ++index) {
        QByteArray row = rows[index];
        row.chop(2);  // the closing quote and CR
        // With the closing quote gone, the last quote left is the one that opens the link, so a
        // row ending in ;"base/member/A-1" yields base/member/A-1. This relies on a link holding
        // no raw quote itself.
        links.append(QString::fromLatin1(row.mid(row.lastIndexOf('"') + 1)));
    }
    return links;
}

// Adds failures of single list pages to the run fixture. A page of a list is told apart by the
// request body, not by its address, so a failure tied to an address alone could not pick out page
// 2.
class TRecoveryPassTest : public TScrapeRunTest {
protected:
    // A list page that is answered with this status, the first `times` times it is asked for.
    void failPage(const QString& sroId, int page, const QString& statusLine, int times) {
        // A second call for the same list and page replaces the earlier failure; calls for
        // different pages add up.
        m_pageFailures[{sroId, page}] = {statusLine, times};
        // Each call installs the same responder again, which loses nothing because the failures
        // live in the member map. A test that sets its own responder after this call would switch
        // these page failures off.
        registry.respond = [this](const TScriptedRegister::TRequest& request) -> std::optional<QString> {
            static const QRegularExpression listPage(QStringLiteral("/api/sro/([^/]+)/member/list$"));
            static const QRegularExpression pageNumber(QStringLiteral("\"page\":(\\d+)"));
            const auto list = listPage.match(request.address);
            if (!list.hasMatch())
                return std::nullopt;
            // A body without a page number gives 0, which matches no failure as long as pages are
            // registered from 1.
            const int page = pageNumber.match(QString::fromLatin1(request.body)).captured(1).toInt();
            const auto failure = m_pageFailures.find({list.captured(1), page});
            // The test is for "not 0" so that a negative count works as "every time": 1 fails once
            // and then stands at 0, while -1 goes to -2, -3 and on without meeting 0.
            if (failure != m_pageFailures.end() && failure->second.second != 0) {
                // Counted down before the throw, since nothing after the throw would run.
                --failure->second.second;
                throw TScriptedRegister::statusFailure(failure->second.first);
            }
            return std::nullopt;
        };
    }

private:
    // List id and page number lead to the status line and the number of failures still to come.
    std::map<std::pair<QString, int>, std::pair<QString, int>> m_pageFailures;
};

// What may pass is asked again after the last address, in the order it
// failed: a member, a later page, a first page (whose later pages follow).
// What failed for good, or fails again, is not asked again and counts.
TEST_F(TRecoveryPassTest, AsksAgainWhatMayPassInTheOrderItFailed) {
    const QString unavailable = QStringLiteral("HTTP/1.1 503 Service Unavailable");
    registry.addSro("A", 45);
    registry.addSro("B", 25);
    registry.addSro("C", 5);
    // The reset comes once, so the second request for A-3 succeeds. A-7 below has no such limit
    // and fails both times.
    registry.failTransfer(registry.memberInfoAddressOf("A-3"), CURLE_RECV_ERROR, "Connection reset by peer", 1);
    registry.failWithStatus(registry.memberInfoAddressOf("A-7"), unavailable);
    registry.failWithStatus(registry.memberInfoAddressOf("A-9"), "HTTP/1.1 404 Not Found");
    failPage("A", 2, unavailable, 1);
    failPage("B", 1, unavailable, 1);
    // Even though this failure would be gone on a second request, a 404 is final, so C is left
    // alone.
    failPage("C", 1, "HTTP/1.1 404 Not Found", 1);
    run({registry.listPageAddress("A"), registry.listPageAddress("B"), registry.listPageAddress("C")});

    const QStringList log = reports.logLines();
    // The four retries are A-3, A-7, page 2 of A and page 1 of B. Page 3 of A is still read in the
    // main pass although page 2 failed, and page 2 of B becomes known once its first page has been
    // recovered.
    EXPECT_THAT(log.filter(QRegularExpression("^(Загружаем|Повторяем)")),
                ElementsAre("Загружаем: " + registry.listPageAddress("A") + ", страница 1",
                            "Загружаем: " + registry.listPageAddress("A") + ", страница 2",
                            "Загружаем: " + registry.listPageAddress("A") + ", страница 3",
                            "Загружаем: " + registry.listPageAddress("B") + ", страница 1",
                            "Загружаем: " + registry.listPageAddress("C") + ", страница 1",
                            "Повторяем запросы, завершившиеся ошибкой: 4",
                            "Загружаем: " + registry.listPageAddress("A") + ", страница 2",
                            "Загружаем: " + registry.listPageAddress("B") + ", страница 1",
                            "Загружаем: " + registry.listPageAddress("B") + ", страница 2"));
    // Six errors come from the main pass, in request order: A-3, A-7, A-9, page 2 of A, page 1 of
    // B, page 1 of C. The seventh is A-7 failing again.
    EXPECT_THAT(log.filter(QRegularExpression("^Ошибка: ")),
                ElementsAre("Ошибка: " + TRequestFailure::describe(TRequestFailure::TCause::ConnectionBroken) +
                                " (Connection reset by peer)",
                            "Ошибка: HTTP/1.1 503 Service Unavailable",
                            "Ошибка: HTTP/1.1 404 Not Found", "Ошибка: HTTP/1.1 503 Service Unavailable",
                            "Ошибка: HTTP/1.1 503 Service Unavailable", "Ошибка: HTTP/1.1 404 Not Found",
                            "Ошибка: HTTP/1.1 503 Service Unavailable"));
    EXPECT_EQ(requestsTo("/A-3/info").size(), 2u);
    EXPECT_EQ(requestsTo("/A-7/info").size(), 2u) << "a failure in the recovery pass is not asked again";
    EXPECT_EQ(requestsTo("/A-9/info").size(), 1u);
    EXPECT_EQ(requestsTo("/sro/C/").size(), 1u);

    // Rows recovered follow the main pass's rows.
    QStringList expectedLinks;
    // Leaves out the three members that failed in the main pass. A-3 is put back by hand below, at
    // the place where its retry writes it.
    const auto addA = [&](int from, int to) {
        for (int number = from; number <= to; ++number) {
            if (number != 3 && number != 7 && number != 9)
                expectedLinks.append(memberLink(base, "A-" + QString::number(number)));
        }
    };
    // Pages 1 and 3 of A were answered in the main pass; members 21 to 40 belong to the failed
    // page 2 and follow after A-3, which failed earlier.
    addA(1, 20);
    addA(41, 45);
    expectedLinks.append(memberLink(base, "A-3"));
    addA(21, 40);
    for (int number = 1; number <= 25; ++number)
        expectedLinks.append(memberLink(base, "B-" + QString::number(number)));
    EXPECT_EQ(linksOf(resultRows()), expectedLinks);

    // Three losses remain: A-7, A-9 and the list C.
    const QStringList tail = runSummaryLines(expectedLinks.size(), 3) + QStringList{tableLine(), "Открываем файл с результатами"};
    EXPECT_EQ(log.mid(log.size() - 4), tail);
    // The recovered first page of B set the organisation bar for B again.
    EXPECT_THAT(reports.withPrefix("organisations:"), ::testing::Contains("25/25"));
}

TEST_F(TRecoveryPassTest, NothingToAskAgainMeansNoRecoveryPass) {
    registry.addSro("A", 3);
    // A 404 is the sole failure here, so the list of things to ask again stays empty and the
    // heading of the recovery pass must not appear.
    registry.failWithStatus(registry.memberInfoAddressOf("A-2"), "HTTP/1.1 404 Not Found");
    run({registry.listPageAddress("A")});
    EXPECT_TRUE(reports.logLines().filter(QRegularExpression("^Повторяем")).isEmpty());
    // A-1 and A-3 are written, A-2 is lost.
    EXPECT_EQ(summaryOf(reports.logLines()), runSummaryLines(2, 1));
}

// A stop in the recovery pass ends it like any other: the retries not
// settled count as failures, and the log says how to continue.
TEST_F(TRecoveryPassTest, StopDuringTheRecoveryPass) {
    registry.addSro("A", 5);
    for (const char* id : {"A-2", "A-4"})
        registry.failWithStatus(registry.memberInfoAddressOf(id), "HTTP/1.1 502 Bad Gateway");
    // The hook looks at the number of requests so far, so the first request for A-2, in the main
    // pass, passes by and the second one, in the recovery pass, stops the run.
    afterRequest = [this](const TScriptedRegister::TRequest& request) {
        if (request.address.endsWith("/A-2/info") && requestsTo("/A-2/info").size() == 2)
            control.requestStop();
    };
    run({registry.listPageAddress("A")});

    EXPECT_EQ(requestsTo("/A-2/info").size(), 2u);
    // The stop arrives before the turn of A-4, so its one request is that of the main pass.
    EXPECT_EQ(requestsTo("/A-4/info").size(), 1u);
    const QStringList log = reports.logLines();
    EXPECT_EQ(log.filter(QRegularExpression("^Ошибка: ")).size(), 2) << "the stopped request's failure is discarded";
    // A-1, A-3 and A-5 make the three rows. A-2 and A-4 are the two errors, although neither retry
    // was settled.
    EXPECT_THAT(log.mid(log.size() - 5),
                ElementsAre("Повторяем запросы, завершившиеся ошибкой: 2",
                            "Итого: записано организаций: 3, ошибок: 2",
                            QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)"),
                            tableLine(), "Открываем файл с результатами"));
    EXPECT_EQ(reports.events().back(), "end");
}

// The results file of a stopped run, named in skip.txt, makes the next run
// fetch only what is missing.
TEST_F(TRecoveryPassTest, ARunContinuesFromTheResultsFileOfAStoppedOne) {
    // The stop comes during the request for A-12, whose answer is then dropped, leaving A-1 to
    // A-11 in the file.
    registry.addSro("A", 30);
    afterRequest = [this](const TScriptedRegister::TRequest& request) {
        if (request.address.endsWith("/A-12/info"))
            control.requestStop();
    };
    run({registry.listPageAddress("A")});
    ASSERT_EQ(resultRows().size(), 1 + 11);
    const QString firstResults = "data" + QString::number(kStartTick) + ".csv";
    // The clock is set back below, so the second run builds the same file name. Renaming keeps the
    // first results apart and leaves that name free.
    ASSERT_TRUE(QFile::rename(resultsPath(), folder + "first-" + firstResults));

    QFile skip(folder + "skip.txt");
    ASSERT_TRUE(skip.open(QIODevice::WriteOnly));
    // The second name leads to no file: it must be logged as an error without keeping the run from
    // using the first.
    skip.write(("first-" + firstResults + "\r\nmissing.csv\r\n").toUtf8());
    skip.close();
    // Left in place, the hook would stop the second run at A-12 too.
    afterRequest = nullptr;
    now = kStartTick;
    // The fixture's control has already been told to stop, so the second run gets one of its own.
    TRunControl fresh;
    reports.addressLines = {registry.listPageAddress("A")};
    // The register keeps the requests of both runs; counting from here leaves out the first run's.
    const std::size_t requestsBefore = registry.requests().size();
    TScrapeRun(registry, reports, fresh, environment()).execute();

    const QStringList log = reports.logLines();
    EXPECT_THAT(log, ::testing::Contains("В файле skip.txt найдено 11 записей с URL объявлений, которые не будут "
                                         "загружаться."));
    EXPECT_EQ(log.filter(QRegularExpression("^Ошибка: .*missing\\.csv")).size(), 1);
    std::size_t infoRequests = 0;
    for (std::size_t index = requestsBefore; index < registry.requests().size(); ++index)
        infoRequests += registry.requests()[index].address.endsWith("/info") ? 1 : 0;
    EXPECT_EQ(infoRequests, 30u - 11u) << "nothing is fetched twice";
    EXPECT_EQ(resultRows().size(), 1 + 19);
}

// What the run hands on about each list: read to the end or not, and the
// members whose rows are missing. A member left out by skip.txt still counts
// as brought by its list; one answered in the recovery pass is not missing.
TEST_F(TRecoveryPassTest, TheOutcomeSaysWhichListsWereReadToTheEnd) {
    registry.addSro("A", 25);
    registry.addSro("B", 5);
    registry.addSro("C", 3);
    registry.failWithStatus(registry.memberInfoAddressOf("A-2"), "HTTP/1.1 404 Not Found");
    registry.failWithStatus(registry.memberInfoAddressOf("A-3"), "HTTP/1.1 503 Service Unavailable", 1);
    // Fails in both passes, so the first page of B is never read.
    failPage("B", 1, "HTTP/1.1 503 Service Unavailable", -1);
    QFile skip(folder + "skip.txt");
    ASSERT_TRUE(skip.open(QIODevice::WriteOnly));
    // Here skip.txt holds a member's link itself rather than the name of a results file.
    skip.write((memberLink(base, "C-2") + "\r\n").toUtf8());
    skip.close();
    reports.addressLines = {registry.listPageAddress("A"), registry.listPageAddress("B"), registry.listPageAddress("C")};
    control.setIntervalSeconds(0);
    const TRunOutcome outcome = TScrapeRun(registry, reports, control, environment()).execute();

    ASSERT_EQ(outcome.lists.size(), 3u);
    const TListReading& a = outcome.lists[0];
    EXPECT_EQ(a.address, registry.listPageAddress("A"));
    EXPECT_EQ(a.count, 25);
    // A-2 counts as seen because the list named it, even though its row is missing.
    EXPECT_EQ(a.membersSeen, 25);
    EXPECT_TRUE(a.readToEnd);
    // A-3 is absent because its retry brought the row.
    EXPECT_EQ(a.missingLinks, QStringList{memberLink(base, "A-2")});
    const TListReading& b = outcome.lists[1];
    // The count comes with a list page, and B delivered none.
    EXPECT_EQ(b.count, std::nullopt);
    EXPECT_FALSE(b.readToEnd);
    EXPECT_TRUE(b.missingLinks.isEmpty());
    const TListReading& c = outcome.lists[2];
    EXPECT_EQ(c.membersSeen, 3);
    EXPECT_TRUE(c.readToEnd);
    // A-2 and the first page of B; the page failed twice but counts once.
    EXPECT_EQ(outcome.failures, 2);
    EXPECT_TRUE(reports.logLines().filter("список прочитан не полностью").isEmpty());
}

// A stop leaves the list being read unfinished, and the lists before it as they were read.
TEST_F(TRecoveryPassTest, AStoppedListIsNotReadToTheEnd) {
    registry.addSro("A", 3);
    registry.addSro("B", 45);
    // B-30 stands on page 2 of 3, so the count of 45 is already known from page 1 while the last
    // page is still to come.
    afterRequest = [this](const TScriptedRegister::TRequest& request) {
        if (request.address.endsWith("/B-30/info"))
            control.requestStop();
    };
    reports.addressLines = {registry.listPageAddress("A"), registry.listPageAddress("B")};
    control.setIntervalSeconds(0);
    const TRunOutcome outcome = TScrapeRun(registry, reports, control, environment()).execute();

    ASSERT_EQ(outcome.lists.size(), 2u);
    EXPECT_TRUE(outcome.lists[0].readToEnd);
    EXPECT_FALSE(outcome.lists[1].readToEnd);
    EXPECT_EQ(outcome.lists[1].count, 45);
    EXPECT_TRUE(reports.logLines().filter("список прочитан не полностью").isEmpty()) << "no count check after a stop";
}

// Ids are one path segment each, whatever they hold; a numeric id is unchanged.
TEST_F(TRecoveryPassTest, MemberIdsCannotChangeTheAddressOrBreakTheLink) {
    // Left as they are, a slash, question mark or hash would end the segment early, and ".." would
    // be taken as a step up the path. The percent sign is encoded too, so "100%" becomes "100%25"
    // and cannot be mistaken for the start of an escape.
    const std::vector<std::pair<QString, QString>> ids = {
        {"12345", "12345"}, {"a/b", "a%2Fb"}, {"x?y=1", "x%3Fy%3D1"}, {"q\"uote", "q%22uote"},
        {"100%", "100%25"}, {"..", "%2E%2E"}, {"a b#c", "a%20b%23c"}};
    QJsonArray items;
    for (const auto& id : ids)
        items.append(TScriptedRegister::memberItem(id.first));
    // Captures the local list by reference, which holds because the run finishes inside this test.
    // Info requests get no answer here and go on to the register's usual ones.
    registry.respond = [&](const TScriptedRegister::TRequest& request) -> std::optional<QString> {
        if (!request.address.endsWith("/member/list"))
            return std::nullopt;
        const QJsonObject data{{"count", QString::number(ids.size())}, {"countPages", 1}, {"data", items}};
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact));
    };
    run({base + "/sro/7/member/list"});

    QStringList expectedInfos;
    QStringList expectedLinks;
    for (const auto& [id, segment] : ids) {
        expectedInfos.append(base + "/api/member/" + segment + "/info");
        expectedLinks.append(base + "/member/" + segment);
    }
    QStringList infos;
    for (const auto& request : requestsTo("/info"))
        infos.append(request.address);
    EXPECT_EQ(infos, expectedInfos);
    EXPECT_EQ(linksOf(resultRows()), expectedLinks);
    // Ten quoted fields have nine separators between them, in the header as well; an id that broke
    // out of its quotes could change that number.
    for (const QByteArray& row : resultRows())
        EXPECT_EQ(row.count("\";\""), 9) << row.toStdString();
}

}  // namespace
