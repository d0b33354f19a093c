// The recovery pass, the summary and continuing a run, over the real client
// and the loopback register.
#include "register/RegisterApi.h"
#include "results/ResultsTable.h"
#include "support/QtPrinters.h"
#include "support/TCurlGlobal.h"
#include "support/TLoopbackRunTest.h"
#include "support/TResultsCsv.h"

#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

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
        return log.value(log.indexOf(QRegularExpression(QStringLiteral("Итого: .*"))));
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

// A 503 or 429 that names a delay: the recovery pass waits that long, counted
// from the failure, on the run's clock, before asking again; a delay over
// the longest wait is not waited for and the member counts as failed.
struct TRetryAfterCase {
    const char* name;
    int status;
    THeaderList headers;
    // The run's clock moves this far after the failure before the recovery pass.
    std::uint32_t laterMilliseconds;
    std::uint32_t expectedSleepMilliseconds;
    bool askedAgain;
};

void PrintTo(const TRetryAfterCase& retryCase, std::ostream* out) { *out << retryCase.name; }

class TRecoveryNetRetryAfterTest : public TRecoveryNetTest, public testing::WithParamInterface<TRetryAfterCase> {
protected:
    // The run's clock moves only when the run sleeps, and by what it sleeps.
    void useTestClock() {
        adjustEnvironment = [this](TRunEnvironment& environment) {
            environment.tickCount = [this] { return now.load(); };
            environment.sleep = [this](std::uint32_t milliseconds) {
                slept += milliseconds;
                now += milliseconds;
                if (onSleep)
                    onSleep();
            };
        };
    }

    std::atomic<std::uint32_t> now{1000};
    std::atomic<std::uint32_t> slept{0};
    std::function<void()> onSleep;
};

TEST_P(TRecoveryNetRetryAfterTest, WaitsAsTheServerAsked) {
    const TRetryAfterCase& retryCase = GetParam();
    useTestClock();
    TFakeResponse failure = status(retryCase.status);
    failure.headers = retryCase.headers;
    fake.handle(infoPath(7802), fake.failingFirst(1, failure));
    // The run's clock moves on while the last member is fetched, after the failure.
    fake.handle(infoPath(7803), [&](const TRecordedRequest& request) {
        now += retryCase.laterMilliseconds;
        return fake.modelAnswer(request);
    });
    const TRunOutcome outcome = run({listAddress(kSroId)});

    const QString log = reports.logLines().join('\n');
    EXPECT_EQ(slept.load(), retryCase.expectedSleepMilliseconds) << log.toStdString();
    EXPECT_EQ(requestsTo(infoPath(7802)), retryCase.askedAgain ? 2 : 1);
    const TResultsCsv csv = TResultsCsv::read(results);
    ASSERT_TRUE(csv.isValid()) << csv.problem().toStdString();
    EXPECT_EQ(csv.rowsWithLink(link(7802)), retryCase.askedAgain ? 1 : 0);
    EXPECT_EQ(outcome.failures, retryCase.askedAgain ? 0 : 1);
    const QStringList errors = reports.errors();
    ASSERT_EQ(errors.size(), retryCase.askedAgain ? 1 : 2) << log.toStdString();
    if (!retryCase.askedAgain) {
        EXPECT_EQ(errors.back(), QStringLiteral("Ошибка: Сервер попросил повторить запрос через 301 с, а программа ждёт "
                                                "не дольше 300 с: ") +
                                     link(7802));
    }
    EXPECT_EQ(reports.logLines().contains(QStringLiteral("Сервер попросил повторить запрос через %1 с, ждём: %2")
                                              .arg(retryCase.expectedSleepMilliseconds / 1000 +
                                                   retryCase.laterMilliseconds / 1000)
                                              .arg(link(7802))),
              retryCase.expectedSleepMilliseconds > 0)
        << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Delays, TRecoveryNetRetryAfterTest,
    testing::Values(
        TRetryAfterCase{"Seconds", 503, {{"Retry-After", "30"}}, 0, 30'000, true},
        TRetryAfterCase{"TooManyRequests", 429, {{"Retry-After", "7"}}, 0, 7'000, true},
        // Counted from the failure: time the run spent since then is not waited again.
        TRetryAfterCase{"PartlyPassedAlready", 503, {{"Retry-After", "30"}}, 12'000, 18'000, true},
        TRetryAfterCase{"PassedAlready", 503, {{"Retry-After", "5"}}, 6'000, 0, true},
        // A date counts from the answer's own Date, whatever the computer's clock says.
        TRetryAfterCase{"HttpDate",
                        503,
                        {{"Date", "Tue, 15 Dec 2026 10:00:00 GMT"}, {"Retry-After", "Tue, 15 Dec 2026 10:01:30 GMT"}},
                        0,
                        90'000,
                        true},
        TRetryAfterCase{"TheLongestWait", 503, {{"Retry-After", "300"}}, 0, 300'000, true},
        TRetryAfterCase{"LongerThanTheLongestWait", 503, {{"Retry-After", "301"}}, 0, 0, false},
        // Another status's delay is not the register asking to slow down.
        TRetryAfterCase{"OtherStatus", 502, {{"Retry-After", "30"}}, 0, 0, true},
        TRetryAfterCase{"Unreadable", 503, {{"Retry-After", "soon"}}, 0, 0, true}),
    [](const testing::TestParamInfo<TRetryAfterCase>& info) { return std::string(info.param.name); });

// Stop during the wait ends the run at once, without asking again; Pause
// holds the wait while paused.
TEST_F(TRecoveryNetRetryAfterTest, StopEndsTheWaitAndPauseHoldsIt) {
    useTestClock();
    TFakeResponse failure = status(503);
    failure.headers = {{"Retry-After", "60"}};
    fake.handle(infoPath(7802), fake.failingFirst(-1, failure));
    int sleeps = 0;
    int sleepsWhilePaused = 0;
    std::uint32_t sleptWhenStopped = 0;
    std::thread resumer;
    onSleep = [&] {
        ++sleeps;
        sleepsWhilePaused += control.isPaused() ? 1 : 0;
        if (sleeps == 50) {
            // Paused, and resumed a while later as the window's button would.
            control.pause();
            resumer = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                control.resume();
            });
        }
        if (sleeps == 100) {
            sleptWhenStopped = slept.load();
            control.requestStop();
        }
    };
    const TRunOutcome outcome = run({listAddress(kSroId)});
    if (resumer.joinable())
        resumer.join();

    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(sleepsWhilePaused, 0) << "the wait went on while paused";
    EXPECT_EQ(sleptWhenStopped, 10'000U);
    EXPECT_EQ(slept.load(), sleptWhenStopped) << "no step after the stop";
    EXPECT_EQ(requestsTo(infoPath(7802)), 1);
    EXPECT_EQ(outcome.failures, 1);
}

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
    EXPECT_EQ(log.value(opening - 3), QStringLiteral("Итого: записано организаций: 1, ошибок: 2"));
    EXPECT_EQ(log.value(opening - 2), QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)"));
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
