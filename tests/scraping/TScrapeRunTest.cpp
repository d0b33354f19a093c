#include "TRunFixture.h"
#include "support/RunSummary.h"
#include "support/QtPrinters.h"

#include "register/RegisterApi.h"
#include "register/ResponseDecoding.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <sys/resource.h>
#include <thread>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

QString listJson(const QString& data) { return R"({"data":)" + data + "}"; }

TEST_F(TScrapeRunTest, WalksAMemberListPageByPage) {
    registry.addSro("78", 45);
    run({registry.listPageAddress("78")});

    const auto lists = requestsTo("/member/list");
    ASSERT_EQ(lists.size(), 3u);
    for (int page = 1; page <= 3; ++page) {
        const auto& request = lists[static_cast<std::size_t>(page - 1)];
        EXPECT_EQ(request.address, base + "/api/sro/78/member/list");
        EXPECT_EQ(request.body, listRequestBody(page, TListPageSize::Members));
        EXPECT_EQ(request.contentType, "application/json");
    }
    const auto infos = requestsTo("/info");
    ASSERT_EQ(infos.size(), 45u);
    EXPECT_EQ(infos.front().address, base + "/api/member/78-1/info");
    EXPECT_EQ(infos.front().body, "{}");
    EXPECT_EQ(infos.front().contentType, "application/json;charset=UTF-8");
    EXPECT_EQ(registry.userAgent(), QByteArray(RegisterHeaders::RunUserAgent.data()));

    QStringList expectedPages;
    QStringList expectedOrganisations{"0/45"};
    for (int member = 0; member < 45; ++member) {
        const int onPage = member < 40 ? 20 : 5;
        expectedPages.append(QStringLiteral("%1/%2").arg(member % 20).arg(onPage));
        expectedOrganisations.append(QStringLiteral("%1/45").arg(member + 1));
    }
    expectedPages.append("0/5");
    expectedOrganisations.append("0/45");
    EXPECT_EQ(reports.withPrefix("page:"), expectedPages);
    EXPECT_EQ(reports.withPrefix("organisations:"), expectedOrganisations);

    EXPECT_EQ(resultRows().size(), 46);
    EXPECT_EQ(opened, QStringList{tablePath()});
    EXPECT_EQ(reports.events().front(), "start");
    EXPECT_EQ(reports.events().back(), "end");
}

// One small run, every log line and every byte of the results file.
TEST_F(TScrapeRunTest, FixtureRunLogsAndWritesExactly) {
    registry.addSro("78", 2);
    registry.failWithStatus(base + "/api/sro/5/member/list", "HTTP/1.1 503 Service Unavailable");
    run({registry.listPageAddress("78"), "   ", "", "  " + registry.listPageAddress("5") + "  "});

    EXPECT_THAT(reports.logLines(),
                ElementsAre("Данные будут записываться в файл " + resultsPath(),
                            "Загружаем: " + base + "/sro/78/member/list, страница 1",
                            "Найдено: 2 организаций на 1 страницах",
                            "Добавлено в базу: ООО \"Строй 78-1\"; +7 495 000-78-1",
                            "Добавлено в базу: ООО \"Строй 78-2\"; +7 495 000-78-2",
                            "Загружаем: " + base + "/sro/5/member/list, страница 1",
                            "Ошибка: HTTP/1.1 503 Service Unavailable",
                            "Реестр перегружен или временно не работает (" + base +
                                "/sro/5/member/list, страница 1). Программа запросит это ещё раз, когда обойдёт "
                                "все списки",
                            "Повторяем запросы, завершившиеся ошибкой: 1",
                            "Загружаем: " + base + "/sro/5/member/list, страница 1",
                            "Ошибка: HTTP/1.1 503 Service Unavailable",
                            "Реестр перегружен или временно не работает (" + base +
                                "/sro/5/member/list, страница 1). Позже нажмите «СТАРТ»: программа дособерёт "
                                "недостающее",
                            "Итого: записано организаций: 2, ошибок: 1",
                            "Не всё удалось получить. Чтобы дособрать недостающее, позже нажмите «СТАРТ» (в "
                            "консоли: orvanta-cli run --continue)",
                            tableLine(), "Открываем файл с результатами"));

    QFile golden(QStringLiteral(ORVANTA_TEST_DATA_DIR) + "/run_fixture.csv");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    QFile results(resultsPath());
    ASSERT_TRUE(results.open(QIODevice::ReadOnly));
    EXPECT_EQ(results.readAll(), golden.readAll());
}

TEST_F(TScrapeRunTest, AFailingMemberCostsOnlyThatMember) {
    registry.addSro("78", 45);
    registry.failWithStatus(registry.memberInfoAddressOf("78-5"), "HTTP/1.1 404 Not Found");
    registry.answer(registry.memberInfoAddressOf("78-7"), R"({"data":{}})");
    run({registry.listPageAddress("78")});

    const QStringList errors = reports.logLines().filter(QRegularExpression("^Ошибка: "));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0], "Ошибка: HTTP/1.1 404 Not Found");
    EXPECT_EQ(requestsTo("/info").size(), 45u) << "the members after a failing one are still requested";
    EXPECT_EQ(requestsTo("/member/list").size(), 3u);
    EXPECT_EQ(resultRows().size(), 1 + 43);
    EXPECT_FALSE(resultRows().join().contains("/member/78-5\""));
    EXPECT_FALSE(resultRows().join().contains("/member/78-7\""));
    EXPECT_EQ(reports.withPrefix("organisations:").at(45), "45/45") << "the bar counts failed members too";
}

// A register that cannot be reached is asked once more for each address.
TEST_F(TScrapeRunTest, EveryAddressFailingLeavesAHeaderOnlyFileThatIsOpened) {
    for (const char* sro : {"1", "2"})
        registry.failTransfer(base + "/api/sro/" + sro + "/member/list", CURLE_COULDNT_CONNECT, "Connection refused");
    run({base + "/sro/1/member/list", "", base + "/sro/2/member/list"});

    EXPECT_EQ(reports.logLines().filter(QRegularExpression("^Загружаем: ")).size(), 4);
    EXPECT_EQ(reports.logLines().filter(QRegularExpression("^Ошибка: ")).size(), 4);
    EXPECT_EQ(registry.requests().size(), 4u);
    EXPECT_EQ(summaryOf(reports.logLines()), runSummaryLines(0, 2));
    EXPECT_EQ(resultRows().size(), 1);
    EXPECT_EQ(opened, QStringList{tablePath()});
}

// What the totals read from a first page do to the page loop and the bar.
struct TTotalsCase {
    const char* name;
    QString firstPage;
    QString expectedFound;
    QString expectedOrganisationMaximum;
    std::size_t expectedListRequests;
    // The count cannot be read, so the list is not checked against it.
    bool unchecked = false;
};

class TScrapeRunTotalsTest : public TScrapeRunTest, public ::testing::WithParamInterface<TTotalsCase> {};

TEST_P(TScrapeRunTotalsTest, FirstPageDecidesTheRest) {
    const TTotalsCase& testCase = GetParam();
    registry.addSro("78", 45);
    registry.respond = [&](const TScriptedRegister::TRequest& request) -> std::optional<QString> {
        if (request.address.endsWith("/member/list") && request.body.contains("\"page\":1,")) {
            return testCase.firstPage;
        }
        return std::nullopt;
    };
    run({registry.listPageAddress("78")});
    EXPECT_THAT(reports.logLines(), ::testing::Contains(testCase.expectedFound));
    EXPECT_EQ(reports.withPrefix("organisations:").front(), testCase.expectedOrganisationMaximum);
    EXPECT_EQ(requestsTo("/member/list").size(), testCase.expectedListRequests);
    EXPECT_TRUE(reports.logLines().filter(QRegularExpression("^Ошибка")).isEmpty());
    EXPECT_EQ(reports.logLines().contains("Полноту списка проверить нельзя, число организаций не прочитано: " +
                                          registry.listPageAddress("78")),
              testCase.unchecked);
}

INSTANTIATE_TEST_SUITE_P(
    Totals, TScrapeRunTotalsTest,
    ::testing::Values(
        // A first page the run cannot trust (no "data", a "data" of null,
        // a bad page count) is a failure of its own (TRunFaultTest).
        TTotalsCase{"CountNotANumber", listJson(R"({"count":"много","countPages":2,"data":[]})"),
                    "Найдено: много организаций на 2 страницах", "0/1", 2, true},
        TTotalsCase{"CountWithoutItems", listJson(R"({"count":"много","countPages":2})"),
                    "Найдено: много организаций на 2 страницах", "0/1", 2, true},
        // Pages 2 and 3 bring the 25 members the count says.
        TTotalsCase{"CountAsNumber", listJson(R"({"count":25,"countPages":3,"data":[]})"),
                    "Найдено: 25 организаций на 3 страницах", "0/25", 3},
        TTotalsCase{"PageCountAsText", listJson(R"({"count":"25","countPages":"3","data":[]})"),
                    "Найдено: 25 организаций на 3 страницах", "0/25", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A page without items brings no members, and the list falls short of its
// count: it is read once more (its members not asked for again), then
// reported and counted.
TEST_F(TScrapeRunTest, ALaterPageWithoutItemsLeavesTheListShort) {
    registry.addSro("78", 45);
    registry.respond = [&](const TScriptedRegister::TRequest& request) -> std::optional<QString> {
        if (request.body.contains("\"page\":2,")) {
            return listJson(R"({"count":"45","countPages":3})");
        }
        return std::nullopt;
    };
    run({registry.listPageAddress("78")});
    EXPECT_EQ(requestsTo("/member/list").size(), 6u);
    EXPECT_EQ(requestsTo("/info").size(), 25u);
    EXPECT_EQ(resultRows().size(), 1 + 25);
    const QStringList log = reports.logLines();
    const QString address = registry.listPageAddress("78");
    EXPECT_THAT(log, ::testing::Contains("Читаем список ещё раз: " + address +
                                         "\u00A0— в реестре организаций: 45, получено: 25"));
    EXPECT_THAT(log.filter(QRegularExpression("^Ошибка")),
                ElementsAre("Ошибка: список прочитан не полностью: " + address +
                            "\u00A0— в реестре организаций: 45, получено: 25"));
    EXPECT_EQ(summaryOf(log), runSummaryLines(25, 1));
}

// Every list request waits from the end of the one before; every tenth of
// the run, a failed one and those of the recovery pass counted too, one and a
// half intervals; member requests are not paced.
TEST_F(TScrapeRunTest, PacesListRequestsFromTheEndOfTheLastOne) {
    registry.addSro("A", 110);
    registry.addSro("B", 20);
    registry.failWithStatus(base + "/api/sro/B/member/list", "HTTP/1.1 502 Bad Gateway", 1);
    registry.addSro("C", 40);
    run({registry.listPageAddress("A"), registry.listPageAddress("B"), registry.listPageAddress("C")}, 1);

    std::vector<std::uint32_t> listStarts;
    std::vector<std::uint32_t> listEnds;
    const auto& requests = registry.requests();
    for (std::size_t index = 0; index < requests.size(); ++index) {
        if (requests[index].address.endsWith("/member/list")) {
            listStarts.push_back(requestTicks[index]);
            listEnds.push_back(requestTicks[index] + kRequestMilliseconds);
        } else if (index > 0 && !requests[index - 1].address.endsWith("/member/list")) {
            EXPECT_EQ(requestTicks[index] - requestTicks[index - 1], kRequestMilliseconds) << "member requests unpaced";
        }
    }
    // A: 6 pages, B: 1 failed, C: 2 pages, then B again as the tenth.
    ASSERT_EQ(listStarts.size(), 10u);
    EXPECT_THAT(reports.logLines(), ::testing::Contains("Повторяем запросы, завершившиеся ошибкой: 1"));
    EXPECT_EQ(listStarts[0], kStartTick) << "nothing to wait for before the first request";
    for (std::size_t index = 1; index < listStarts.size(); ++index) {
        const std::uint32_t wait = (index + 1) % 10 == 0 ? 1500 : 1000;
        const std::uint32_t waited = listStarts[index] - listEnds[index - 1];
        EXPECT_GE(waited, wait) << "request " << index + 1;
        EXPECT_LT(waited, wait + 100) << "request " << index + 1;
    }
    for (std::uint32_t step : sleeps) {
        EXPECT_EQ(step, 100u);
    }
}

TEST_F(TScrapeRunTest, IntervalZeroNeverWaits) {
    registry.addSro("78", 45);
    run({registry.listPageAddress("78"), registry.listPageAddress("78")}, 0);
    EXPECT_EQ(requestsTo("/member/list").size(), 6u);
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(TScrapeRunTest, PauseHoldsEverythingUntilResumed) {
    registry.addSro("78", 5);
    std::atomic<std::size_t> requestCount{0};
    afterRequest = [&](const TScriptedRegister::TRequest& request) {
        ++requestCount;
        if (request.address.endsWith("/78-2/info")) {
            control.pause();
        }
    };
    reports.addressLines = {registry.listPageAddress("78")};
    std::thread worker([this] { TScrapeRun(registry, reports, control, environment()).execute(); });

    // The member already in flight completes; nothing moves after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    QStringList held;
    while (std::chrono::steady_clock::now() < deadline) {
        held = reports.events();
        if (!held.isEmpty() && held.last() == "log:Добавлено в базу: ООО \"Строй 78-2\"; +7 495 000-78-2") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(requestCount.load(), 3u);
    EXPECT_EQ(reports.events(), held) << "a paused run reports nothing";

    control.resume();
    worker.join();
    EXPECT_EQ(requestCount.load(), 6u);
    EXPECT_EQ(resultRows().size(), 1 + 5);
}

// Paused in the wait before a list page: the wait itself holds (no step of
// it is slept) and the page goes out once resumed.
TEST_F(TScrapeRunTest, PauseDuringThePacingWaitHoldsTheWait) {
    registry.addSro("78", 45);
    std::atomic<int> sleepCount{0};
    std::atomic<int> requestCount{0};
    afterSleep = [&] {
        if (++sleepCount == 3) {
            control.pause();
        }
    };
    afterRequest = [&](const TScriptedRegister::TRequest&) { ++requestCount; };
    reports.addressLines = {registry.listPageAddress("78")};
    control.setIntervalSeconds(5);
    std::thread worker([this] { TScrapeRun(registry, reports, control, environment()).execute(); });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sleepCount.load() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int requestsBefore = requestCount.load();
    const QStringList held = reports.events();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(sleepCount.load(), 3);
    EXPECT_EQ(requestCount.load(), requestsBefore);
    EXPECT_EQ(reports.events(), held) << "a paused run reports nothing";

    control.resume();
    worker.join();
    EXPECT_GT(sleepCount.load(), 3);
    EXPECT_EQ(requestsTo("/member/list").size(), 3u);
    EXPECT_EQ(resultRows().size(), 1 + 45);
}

class TScrapeRunStopTest;

// Where the Stop comes, and how far the run got by then.
struct TStopCase {
    const char* name;
    void (*arrange)(TScrapeRunStopTest& test);
    int intervalSeconds;
    std::size_t sleeps;
    std::size_t listRequests;
    std::size_t infoRequests;
    int rows;
};

void PrintTo(const TStopCase& stopCase, std::ostream* out) { *out << stopCase.name; }

class TScrapeRunStopTest : public TScrapeRunTest, public ::testing::WithParamInterface<TStopCase> {
public:
    ~TScrapeRunStopTest() override {
        if (stopper.joinable())
            stopper.join();
    }
    // Gives the Stop from the window's side, while the run is held.
    std::thread stopper;
};

// Wherever the Stop comes, the run ends at its next step: nothing more is
// asked for, a request the Stop cut short is neither written nor logged as an
// error, and the end steps run with the line that says how to continue.
TEST_P(TScrapeRunStopTest, EndsAtTheNextStepWithItsEndSteps) {
    const TStopCase& stopCase = GetParam();
    registry.addSro("78", 45);
    registry.addSro("79", 5);
    stopCase.arrange(*this);
    run({registry.listPageAddress("78"), registry.listPageAddress("79")}, stopCase.intervalSeconds);
    if (stopper.joinable())
        stopper.join();

    EXPECT_EQ(sleeps.size(), stopCase.sleeps);
    EXPECT_EQ(requestsTo("/member/list").size(), stopCase.listRequests);
    EXPECT_EQ(requestsTo("/info").size(), stopCase.infoRequests);
    EXPECT_EQ(resultRows().size(), 1 + stopCase.rows);
    const QStringList log = reports.logLines();
    EXPECT_TRUE(log.filter(QRegularExpression("^Ошибка")).isEmpty()) << log.join('\n').toStdString();
    EXPECT_THAT(log.mid(log.size() - 4),
                ElementsAre(QStringLiteral("Итого: записано организаций: %1, ошибок: 0").arg(stopCase.rows),
                            QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)"),
                            tableLine(), "Открываем файл с результатами"));
    EXPECT_EQ(opened, QStringList{tablePath()});
    EXPECT_EQ(reports.events().back(), "end");
}

void stopInTheThirdPacingStep(TScrapeRunStopTest& test) {
    test.afterSleep = [&test] {
        if (test.sleeps.size() == 3)
            test.control.requestStop();
    };
}

void stopDuringAMemberRequest(TScrapeRunStopTest& test) {
    test.afterRequest = [&test](const TScriptedRegister::TRequest& request) {
        if (request.address.endsWith("/78-3/info"))
            test.control.requestStop();
    };
}

// The failure may pass, so without the Stop it would be logged and asked again.
void stopDuringAFailingRequest(TScrapeRunStopTest& test) {
    test.registry.failWithStatus(test.base + "/api/sro/78/member/list", "HTTP/1.1 502 Bad Gateway");
    test.afterRequest = [&test](const TScriptedRegister::TRequest&) { test.control.requestStop(); };
}

// Paused after a member's request; the Stop comes once the run has written
// that member's row and is held before the next request.
void stopWhilePaused(TScrapeRunStopTest& test) {
    test.afterRequest = [&test](const TScriptedRegister::TRequest& request) {
        if (request.address.endsWith("/78-2/info"))
            test.control.pause();
    };
    test.reports.onLog = [&test](const QString& line) {
        if (line.contains("Строй 78-2\"")) {
            test.stopper = std::thread([&test] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                test.control.resumeAndStop();
            });
        }
    };
}

INSTANTIATE_TEST_SUITE_P(
    Stops, TScrapeRunStopTest,
    ::testing::Values(TStopCase{"DuringThePacingWait", &stopInTheThirdPacingStep, 5, 3, 1, 20, 20},
                      TStopCase{"DuringAMemberRequest", &stopDuringAMemberRequest, 0, 0, 1, 3, 2},
                      TStopCase{"DuringAFailingListRequest", &stopDuringAFailingRequest, 0, 0, 1, 0, 0},
                      TStopCase{"WhilePaused", &stopWhilePaused, 0, 0, 1, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Real clock and sleep: the one place where the time bound is the behaviour.
TEST_F(TScrapeRunTest, StopIsNoticedPromptlyInARealWait) {
    registry.addSro("78", 45);
    registry.onRequest = nullptr;
    reports.addressLines = {registry.listPageAddress("78")};
    control.setIntervalSeconds(30);
    TRunEnvironment real = TRunEnvironment::system(folder, base);
    real.openResultsFile = [](const QString&) { return TShellOpenOutcome::Opened; };
    std::thread worker([&] { TScrapeRun(registry, reports, control, real).execute(); });
    while (reports.logLines().filter(QRegularExpression("^Добавлено")).size() < 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const auto stopped = std::chrono::steady_clock::now();
    control.requestStop();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(1000));
}

// A large member answer that came just before a stop is not read to its end
// (a 60 MB answer takes seconds): the read ends with the stop, and the run
// ends as at any stop, with no error for the answer cut short.
TEST_F(TScrapeRunTest, AStopEndsTheReadOfALargeAnswer) {
    registry.addSro("78", 3);
    // The member's answer with a long list in it: many values, each read on its own.
    constexpr int kValues = 4'000'000;
    QByteArray info = QJsonDocument(TScriptedRegister::memberInfo("78-2")).toJson(QJsonDocument::Compact);
    info.chop(2);
    info.reserve(info.size() + 2 * kValues + 32);
    info += ",\"history\":[0";
    for (int value = 1; value < kValues; ++value)
        info += ",0";
    info += "]}}";
    registry.answer(registry.memberInfoAddressOf("78-2"), QString::fromUtf8(info));

    // How long reading the whole answer takes on this machine just now.
    QElapsedTimer wholeRead;
    wholeRead.start();
    ASSERT_TRUE(parseResponseBody(info, "application/json").root().at("data.history").exists());
    const qint64 wholeMilliseconds = wholeRead.elapsed();

    // The stop comes a fifth of the way into the read.
    std::atomic<std::chrono::steady_clock::rep> stoppedAt{0};
    std::thread stopper;
    afterRequest = [&](const TScriptedRegister::TRequest& request) {
        if (request.address == registry.memberInfoAddressOf("78-2")) {
            stopper = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(wholeMilliseconds / 5));
                stoppedAt = std::chrono::steady_clock::now().time_since_epoch().count();
                control.requestStop();
            });
        }
    };
    reports.addressLines = {registry.listPageAddress("78")};
    const TRunOutcome outcome = TScrapeRun(registry, reports, control, environment()).execute();
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(stopper.joinable());
    stopper.join();

    const auto afterStop = std::chrono::duration_cast<std::chrono::milliseconds>(
        ended - std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(stoppedAt.load())));
    // Read on to its end, the answer would hold the run four fifths of a whole
    // read past the stop; the end steps after it take a fraction of that,
    // also on a loaded machine.
    EXPECT_LT(afterStop.count(), wholeMilliseconds * 3 / 5) << "a whole read takes " << wholeMilliseconds << " ms";
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.rowsWritten, 1);
    EXPECT_EQ(outcome.failures, 0);
    EXPECT_TRUE(reports.errors().isEmpty()) << reports.errors().join('\n').toStdString();
    EXPECT_EQ(requestsTo("/info").size(), 2u);
    EXPECT_EQ(resultRows().size(), 1 + 1);
}

TEST_F(TScrapeRunTest, SkipListLeavesOutMembersAndWholeLists) {
    registry.addSro("78", 3);
    registry.addSro("99", 3);
    QFile skip(folder + "skip.txt");
    ASSERT_TRUE(skip.open(QIODevice::WriteOnly));
    skip.write(("  " + memberPageAddress(base, "78-2") + "\r\n\r\n" + registry.listPageAddress("99") + "\n").toUtf8());
    skip.close();
    run({registry.listPageAddress("78"), registry.listPageAddress("99")});

    EXPECT_EQ(reports.logLines().front(),
              "В файле skip.txt найдено 2 записей с URL объявлений, которые не будут загружаться.");
    EXPECT_THAT(reports.logLines(), ::testing::Contains("Пропускаем организацию из skip.txt: " +
                                                        memberPageAddress(base, "78-2")));
    EXPECT_THAT(reports.logLines(), ::testing::Contains("Пропускаем список из skip.txt: " + registry.listPageAddress("99")));
    EXPECT_EQ(requestsTo("/info").size(), 2u);
    EXPECT_TRUE(requestsTo("/sro/99/").empty());
    EXPECT_EQ(resultRows().size(), 1 + 2);
    EXPECT_EQ(reports.withPrefix("organisations:").at(2), "2/3") << "a skipped member still counts";
}

// Failures before the first address: logged, nothing opened, the window idle.
class TScrapeRunEarlyFailureTest : public TScrapeRunTest,
                                   public ::testing::WithParamInterface<void (*)(TScrapeRunTest&)> {};

TEST_P(TScrapeRunEarlyFailureTest, EndsTheRunBeforeTheFirstAddress) {
    GetParam()(*this);
    registry.addSro("78", 2);
    run({registry.listPageAddress("78")});
    EXPECT_EQ(reports.logLines().filter(QRegularExpression("^Ошибка: .+")).size(), 1);
    EXPECT_TRUE(registry.requests().empty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(reports.events().back(), "end");
}

void makeSkipListUnreadable(TScrapeRunTest& test);
void removeProgramFolder(TScrapeRunTest& test);

INSTANTIATE_TEST_SUITE_P(Early, TScrapeRunEarlyFailureTest,
                         ::testing::Values(&makeSkipListUnreadable, &removeProgramFolder),
                         [](const auto& info) {
                             return std::string(info.param == &makeSkipListUnreadable ? "SkipListUnreadable"
                                                                                      : "ProgramFolderMissing");
                         });

// A results file that stops taking rows ends the run instead of fetching
// members whose rows would be lost.
TEST_F(TScrapeRunTest, AFailedWriteEndsTheRun) {
    registry.addSro("78", 45);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = 1200;
    setrlimit(RLIMIT_FSIZE, &limited);
    run({registry.listPageAddress("78")});
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    // The same full disk cannot take the table: its failure is logged in the
    // table's place, no part of it is left, and the results file opens.
    const QStringList errors = reports.logLines().filter(QRegularExpression("^Ошибка: "));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(resultsPath())) << errors[0].toStdString();
    EXPECT_TRUE(errors[1].startsWith("Ошибка: Не удалось записать таблицу " + tablePath())) << errors[1].toStdString();
    EXPECT_EQ(reports.logLines().at(reports.logLines().size() - 2), errors[1]);
    EXPECT_FALSE(QFile::exists(tablePath()));
    EXPECT_EQ(opened, QStringList{resultsPath()});
    // As after a stop: once there is room again, the next run goes on from here.
    EXPECT_EQ(reports.logLines().at(reports.logLines().size() - 3),
              QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)"));
    QFile file(resultsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype index = 0; index + 1 < lines.size(); ++index) {
        EXPECT_TRUE(lines[index].endsWith('\r')) << "complete rows only before the failure";
    }
    // No request after the member whose row failed.
    const auto rowsWritten = static_cast<std::size_t>(lines.size() - 2);
    EXPECT_GE(rowsWritten, 1u);
    EXPECT_EQ(requestsTo("/info").size(), rowsWritten + 1);
    EXPECT_EQ(reports.logLines().at(reports.logLines().size() - 4),
              QStringLiteral("Итого: записано организаций: %1, ошибок: 1").arg(rowsWritten));
}

void makeSkipListUnreadable(TScrapeRunTest& test) { ASSERT_TRUE(QDir(test.folder).mkdir("skip.txt")); }

void removeProgramFolder(TScrapeRunTest& test) { test.folder += "missing/"; }

}  // namespace
