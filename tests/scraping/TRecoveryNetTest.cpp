// The recovery pass, the summary and continuing a run, over the real client
// and the loopback register.
#include "register/RegisterApi.h"
#include "results/ResultsTable.h"
#include "support/QtPrinters.h"
#include "support/TCurlGlobal.h"
#include "support/TLoopbackRunTest.h"
#include "support/TResultsCsv.h"

#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

const TCurlGlobal curlGlobal;

constexpr long long kSroId = 78;
constexpr long long kMemberIds[] = {7801, 7802, 7803};
constexpr long long kOtherSroId = 5;
constexpr int kOtherSroMembers = 25;

const QString kOpening = QStringLiteral("Открываем файл с результатами");

TFakeResponse status(int code) {
    TFakeResponse response = TFakeResponse::json(R"({"error":"busy"})");
    response.status = code;
    return response;
}

class TRecoveryNetTest : public TLoopbackRunTest {
protected:
    TRecoveryNetTest() {
        for (const long long id : kMemberIds)
            fake.addMember(kSroId, TFakeMember::sample(id));
        for (int number = 1; number <= kOtherSroMembers; ++number)
            fake.addMember(kOtherSroId, TFakeMember::sample(5000 + number));
    }

    QString listAddress(long long sroId) const {
        return fake.baseUrl() + QStringLiteral("/sro/%1/member/list").arg(sroId);
    }
    std::string infoPath(long long id) const { return "/api/member/" + std::to_string(id) + "/info"; }
    QString link(long long id) const { return memberPageAddress(fake.baseUrl(), QString::number(id)); }

    int requestsTo(const std::string& path) const {
        int count = 0;
        for (const TRecordedRequest& request : fake.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    QString summaryLine() const {
        const QStringList log = reports.logLines();
        return log.value(log.indexOf(kOpening) - 1);
    }
};

struct TPageCase {
    const char* name;
    TFakeResponse failure;
    int failures;  // how many of the page's requests fail; -1 for all
    int expectedErrors;
    int expectedListRequests;
    int expectedRows;
    int expectedLost;
};

void PrintTo(const TPageCase& pageCase, std::ostream* out) { *out << pageCase.name; }

class TRecoveryNetPageTest : public TRecoveryNetTest, public testing::WithParamInterface<TPageCase> {};

// The first page of the second SRO meets the fault.
TEST_P(TRecoveryNetPageTest, AFailedFirstPage) {
    const TPageCase& page = GetParam();
    fake.handle("/api/sro/5/member/list", fake.failingFirst(page.failures, page.failure));
    const TRunOutcome outcome = run({listAddress(kSroId), listAddress(kOtherSroId)});

    EXPECT_EQ(reports.errors().size(), page.expectedErrors) << reports.logLines().join('\n').toStdString();
    EXPECT_EQ(requestsTo("/api/sro/5/member/list"), page.expectedListRequests);
    const TResultsCsv csv = TResultsCsv::read(results);
    ASSERT_TRUE(csv.isValid()) << csv.problem().toStdString();
    EXPECT_EQ(csv.lines().size(), 1 + page.expectedRows);
    EXPECT_EQ(summaryLine(), QStringLiteral("Итого: записано организаций: %1, ошибок: %2")
                                 .arg(page.expectedRows)
                                 .arg(page.expectedLost));
    EXPECT_EQ(outcome.failures, page.expectedLost);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TRecoveryNetPageTest,
    testing::Values(
        // Asked again, the address's later pages follow.
        TPageCase{"FailsOnceThenItsPagesAreWalked", status(503), 1, 1, 1 + 2, 3 + kOtherSroMembers, 0},
        TPageCase{"TooManyRequestsOnce", status(429), 1, 1, 1 + 2, 3 + kOtherSroMembers, 0},
        // Asked again once, logged again, counted.
        TPageCase{"Answers503Twice", status(503), -1, 2, 2, 3, 1},
        // Final: never asked again.
        TPageCase{"NotFoundIsNeverAskedAgain", status(404), -1, 1, 1, 3, 1}),
    [](const testing::TestParamInfo<TPageCase>& info) { return std::string(info.param.name); });

TEST_F(TRecoveryNetTest, StopDuringTheRecoveryPass) {
    for (const long long id : {7802LL, 7803LL})
        fake.handle(infoPath(id), fake.failingFirst(-1, status(502)));
    int errorsSeen = 0;
    reports.onLog = [&](const QString& line) {
        // The stop comes once the recovery pass has asked for the first member again.
        if (line.startsWith(QStringLiteral("Ошибка: ")) && ++errorsSeen == 3)
            control.requestStop();
    };
    const TRunOutcome outcome = run({listAddress(kSroId)});

    EXPECT_EQ(requestsTo(infoPath(7802)), 2);
    EXPECT_EQ(requestsTo(infoPath(7803)), 1);
    EXPECT_TRUE(outcome.stopped);
    const QStringList log = reports.logLines();
    const qsizetype opening = log.indexOf(kOpening);
    EXPECT_EQ(log.value(opening - 1), QStringLiteral("Итого: записано организаций: 1, ошибок: 2"));
    EXPECT_EQ(log.value(opening + 1), QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)"));
}

// skip.txt naming the results file of an earlier run of the same register:
// nothing is fetched twice; a missing file is named once and left out.
TEST_F(TRecoveryNetTest, ARunLeavesOutWhatAnEarlierResultsFileHolds) {
    ASSERT_FALSE(run({listAddress(kSroId)}).tablePath.isEmpty());
    EXPECT_EQ(opened, QStringList{tablePathFor(results)});
    const QString earlier = folder + QStringLiteral("earlier.csv");
    ASSERT_TRUE(QFile::rename(results, earlier));
    QFile skip(folder + QStringLiteral("skip.txt"));
    ASSERT_TRUE(skip.open(QIODevice::WriteOnly));
    skip.write("earlier.csv\r\nnot-there.csv\r\n");
    skip.close();
    fake.clearRequests();

    const TRunOutcome outcome = run({listAddress(kSroId)});
    EXPECT_THAT(reports.logLines(), testing::Contains(QStringLiteral(
                                 "В файле skip.txt найдено 3 записей с URL объявлений, которые не будут загружаться.")));
    ASSERT_EQ(reports.errors().size(), 1);
    EXPECT_TRUE(reports.errors().front().contains(folder + QStringLiteral("not-there.csv")));
    for (const long long id : kMemberIds)
        EXPECT_EQ(requestsTo(infoPath(id)), 0) << id;
    EXPECT_EQ(outcome.rowsWritten, 0);
}

}  // namespace
