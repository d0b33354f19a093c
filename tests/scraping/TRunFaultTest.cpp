// The run over the real client when the register misbehaves: each fault hits
// one member's info (or one member list) while the rest of the register works.
// Whatever the fault, the run logs it, goes on, writes every row it can
// exactly once, keeps the results file valid and ends with its end steps. A
// fault that may pass is asked again in the recovery pass: one that comes
// every time is logged a second time there and counted, one that comes once
// is answered there and its rows are written last.
#include "register/RegisterApi.h"
#include "register/THttpClient.h"
#include "register/TRequestFailure.h"
#include "results/ResultsTable.h"
#include "support/RunSummary.h"
#include "support/QtPrinters.h"
#include "support/TCurlGlobal.h"
#include "support/TGate.h"
#include "support/TLoopbackRunTest.h"
#include "support/TMisbehavingServer.h"
#include "support/TResultsCsv.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

const TCurlGlobal curlGlobal;

constexpr long long kSroId = 78;
constexpr long long kMemberIds[] = {7801, 7802, 7803};
constexpr long long kFaultyMemberId = 7802;
const std::string kFaultyInfoPath = "/api/member/7802/info";
// Another SRO, reached only through its member list, for faults on a list.
constexpr long long kListSroId = 5;
constexpr long long kListMemberIds[] = {501, 502};
const std::string kListPath = "/api/sro/5/member/list";

const QString kOpening = QStringLiteral("Открываем файл с результатами");

TFakeMember member(long long id) { return TFakeMember::sample(id); }

TFakeResponse serviceUnavailable() {
    TFakeResponse response = TFakeResponse::json(R"({"error":"busy"})");
    response.status = 503;
    return response;
}

// A page the register's web server shows while the application behind it is down.
TFakeResponse maintenancePage() {
    TFakeResponse response;
    response.contentType = "text/html; charset=utf-8";
    response.body = "<html><body>Технические работы</body></html>";
    return response;
}

// A loopback port that refuses connections: bound, so no one else takes it,
// but not listening.
class TRefusingPort {
public:
    TRefusingPort() : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_socket < 0 || ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot bind a loopback port");
        m_port = ntohs(address.sin_port);
    }
    ~TRefusingPort() { ::close(m_socket); }
    TRefusingPort(const TRefusingPort&) = delete;
    TRefusingPort& operator=(const TRefusingPort&) = delete;

    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

private:
    int m_socket;
    int m_port = 0;
};

class TRunFaultTest;

// How often the fault comes: every time, or the first times only, after
// which the register answers as it should.
constexpr int kEveryTime = -1;

struct TFaultCase {
    const char* name;
    // Sets the fault up, to come `times` times where the case can say so.
    // Returns the address line of a member list that meets the fault, or
    // nothing when the fault is on the faulty member's info.
    std::optional<QString> (*arrange)(TRunFaultTest& test, int times);
    // A part of the "Ошибка: " line; none is logged when empty.
    QString error;
    // Asked again in the recovery pass.
    bool transient = false;
    int times = kEveryTime;
    // A fault on the faulty member's info costs its row unless this is set.
    bool faultyMemberWritten = false;
    // How long the client waits for data: short where the register never
    // answers, long where a large answer takes its time on a busy machine.
    int stallSeconds = 10;
    // For an error status, the start of the line that follows the status
    // line and says what it means.
    QString advice = {};

    // Asked again and answered then.
    bool recovered() const { return !error.isEmpty() && transient && times == 1; }
};

void PrintTo(const TFaultCase& fault, std::ostream* out) { *out << fault.name; }

class TRunFaultTest : public TLoopbackRunTest, public ::testing::WithParamInterface<TFaultCase> {
public:
    TRunFaultTest() {
        for (const long long id : kMemberIds)
            fake.addMember(kSroId, member(id));
        for (const long long id : kListMemberIds)
            fake.addMember(kListSroId, member(id));
    }

    QString memberListAddress(const QString& baseUrl, long long sroId = kSroId) const {
        return baseUrl + QStringLiteral("/sro/%1/member/list").arg(sroId);
    }

    void answerFaultyMember(const TFakeResponse& response, int times) {
        fake.handle(kFaultyInfoPath, fake.failingFirst(times, response));
    }

    std::optional<QString> failFaultyMember(int status, int times) {
        TFakeResponse response = maintenancePage();
        response.status = status;
        answerFaultyMember(response, times);
        return std::nullopt;
    }

    // The faulty member's info request ends up at another server: the register
    // redirects it there, with its POST and body.
    void sendFaultyMemberTo(const QString& baseUrl, int times) {
        answerFaultyMember(TFakeResponse::redirect(307, baseUrl.toStdString() + kFaultyInfoPath), times);
    }

    std::optional<QString> misbehave(std::string answer, TConnectionEnd end, int times) {
        misbehaving = std::make_unique<TMisbehavingServer>(std::move(answer), end);
        sendFaultyMemberTo(misbehaving->baseUrl(), times);
        return std::nullopt;
    }

    // The first page of the other SRO's member list meets the fault.
    std::optional<QString> answerList(const TFakeResponse& response, int times) {
        fake.handle(kListPath, fake.failingFirst(times, response));
        return memberListAddress(fake.baseUrl(), kListSroId);
    }

    // A second register, set up wrongly, serving the same SRO.
    std::optional<QString> listElsewhere(TFakeRegisterOptions options) {
        elsewhere = std::make_unique<TFakeRegister>(options);
        elsewhere->addMember(kSroId, member(1));
        return memberListAddress(elsewhere->baseUrl());
    }

    QString link(long long id) const { return memberPageAddress(fake.baseUrl(), QString::number(id)); }

    std::unique_ptr<TMisbehavingServer> misbehaving;
    std::unique_ptr<TFakeRegister> elsewhere;
    std::unique_ptr<TRefusingPort> refusing;
};

TEST_P(TRunFaultTest, LogsTheFaultGoesOnAndKeepsEveryOtherRow) {
    const TFaultCase& fault = GetParam();
    const std::optional<QString> faultyList = fault.arrange(*this, fault.times);
    QStringList lines;
    if (faultyList)
        lines.append(*faultyList);
    lines.append(memberListAddress(fake.baseUrl()));
    const TRunOutcome outcome = run(lines, fault.stallSeconds);

    const QStringList logLines = reports.logLines();
    const QString log = logLines.join('\n');
    const QStringList errors = reports.errors();
    if (fault.error.isEmpty()) {
        EXPECT_TRUE(errors.isEmpty()) << log.toStdString();
    } else {
        ASSERT_EQ(errors.size(), fault.transient && !fault.recovered() ? 2 : 1) << log.toStdString();
        for (const QString& error : errors)
            EXPECT_TRUE(error.contains(fault.error)) << error.toStdString();
    }
    // An error status is followed by what it means and what to do, on a line
    // of its own that names the request and is no error of its own.
    const QStringList statusLines = logLines.filter(QRegularExpression(QStringLiteral("^Ошибка: HTTP/")));
    EXPECT_EQ(statusLines.isEmpty(), fault.advice.isEmpty()) << log.toStdString();
    for (qsizetype index = 0; index < logLines.size(); ++index) {
        if (!logLines.at(index).startsWith(QStringLiteral("Ошибка: HTTP/")))
            continue;
        const QString advice = logLines.value(index + 1);
        EXPECT_TRUE(advice.startsWith(fault.advice)) << advice.toStdString();
        // What may pass is asked again once; what is still missing then is
        // the user's to collect later.
        if (fault.transient) {
            const bool askedAgain =
                index > logLines.indexOf(QStringLiteral("Повторяем запросы, завершившиеся ошибкой: 1"));
            EXPECT_TRUE(advice.contains(askedAgain ? QStringLiteral("Позже нажмите «СТАРТ»")
                                                   : QStringLiteral("Программа запросит это ещё раз")))
                << advice.toStdString();
        }
        EXPECT_TRUE(advice.contains(faultyList ? *faultyList + QStringLiteral(", страница 1") : link(kFaultyMemberId)))
            << advice.toStdString();
    }
    EXPECT_EQ(logLines.contains(QStringLiteral("Повторяем запросы, завершившиеся ошибкой: 1")),
              !fault.error.isEmpty() && fault.transient)
        << log.toStdString();

    const TResultsCsv csv = TResultsCsv::read(results);
    ASSERT_TRUE(csv.isValid()) << csv.problem().toStdString();
    int rows = 0;
    for (const long long id : kMemberIds) {
        const bool lost = id == kFaultyMemberId && !faultyList && !fault.faultyMemberWritten && !fault.recovered();
        const int expected = lost ? 0 : 1;
        EXPECT_EQ(csv.rowsWithLink(link(id)), expected) << id;
        rows += expected;
    }
    // The other SRO's members come only through its list.
    const bool listAnswered = faultyList && (fault.error.isEmpty() || fault.recovered());
    for (const long long id : kListMemberIds) {
        const int expected = listAnswered && faultyList == memberListAddress(fake.baseUrl(), kListSroId) ? 1 : 0;
        EXPECT_EQ(csv.rowsWithLink(link(id)), expected) << id;
        rows += expected;
    }
    EXPECT_EQ(csv.lines().size(), 1 + rows);
    if (fault.recovered() && !faultyList) {
        ASSERT_FALSE(csv.lines().empty());
        EXPECT_TRUE(csv.lines().back().back() == link(kFaultyMemberId).toLatin1()) << "recovered rows come last";
    }

    // The end steps ran: the summary, the file closed and opened, the end reported.
    const int lost = fault.error.isEmpty() || fault.recovered() ? 0 : 1;
    ASSERT_GE(logLines.size(), 2);
    EXPECT_EQ(summaryOf(logLines), runSummaryLines(rows, lost));
    EXPECT_EQ(outcome.failures, lost);
    EXPECT_EQ(outcome.rowsWritten, rows);
    EXPECT_EQ(logLines.constLast(), kOpening);
    EXPECT_EQ(reports.events().constLast(), QStringLiteral("end"));
    EXPECT_EQ(opened, QStringList{tablePathFor(results)});
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("data*.csv")}, QDir::Files).size(), 1);
}

// A stop while the register holds an answer back: the request is cut off at
// once, its member has no row and is not counted, and the run ends through
// its end steps. The member that failed before and waits for the recovery
// pass is counted: it was never answered.
TEST_F(TRunFaultTest, StopCutsAStalledAnswerAndCountsTheRetryNotAsked) {
    auto gate = std::make_shared<TGate>();
    const TGateRelease release(gate);
    fake.handle(kFaultyInfoPath, fake.failingFirst(kEveryTime, serviceUnavailable()));
    std::atomic<std::int64_t> stoppedAt{0};
    fake.handle("/api/member/7803/info", [&, gate](const TRecordedRequest& request) {
        stoppedAt = std::chrono::steady_clock::now().time_since_epoch().count();
        control.resumeAndStop();
        // The answer would come after 20 s; the gate holds it until the test ends.
        gate->wait();
        return fake.modelAnswer(request);
    });

    // Long enough that only the stop can end the request in time.
    const TRunOutcome outcome = run({memberListAddress(fake.baseUrl())}, 30);
    const auto took = std::chrono::steady_clock::now().time_since_epoch() -
                      std::chrono::steady_clock::duration(stoppedAt.load());

    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(gate->arrivals(), 1);
    const QStringList log = reports.logLines();
    const QStringList errors = reports.errors();
    ASSERT_EQ(errors.size(), 1) << log.join('\n').toStdString();
    EXPECT_TRUE(errors.front().contains(QStringLiteral("503")));
    EXPECT_FALSE(log.contains(QStringLiteral("Повторяем запросы, завершившиеся ошибкой: 1")));
    const TResultsCsv csv = TResultsCsv::read(results);
    ASSERT_TRUE(csv.isValid()) << csv.problem().toStdString();
    EXPECT_EQ(csv.lines().size(), 1 + 1);
    EXPECT_EQ(csv.rowsWithLink(link(7801)), 1);
    EXPECT_EQ(outcome.failures, 1);
    const QStringList tail = log.mid(log.size() - 4);
    EXPECT_EQ(tail, (QStringList{QStringLiteral("Итого: записано организаций: 1, ошибок: 1"),
                                 QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)"),
                                 QStringLiteral("Таблица для Excel: ") + QFileInfo(tablePathFor(results)).fileName(),
                                 kOpening}));
    EXPECT_EQ(opened, QStringList{tablePathFor(results)});
    EXPECT_EQ(reports.events().constLast(), QStringLiteral("end"));
}

using TCause = TRequestFailure::TCause;

// The user's text for what the client saw: the fault table checks that each
// fault is named by its own cause.
QString told(TCause cause) { return TRequestFailure::describe(cause); }

const QString kNotTheRegisters = QStringLiteral("В ответе сервера нет данных реестра");
const QString kNoSroData = QStringLiteral("Нет данных о СРО");
const qint64 kSizeCap = THttpClientSettings{}.maxResponseBytes;

// Headers that promise more body than the server will send.
std::string promisingHead(std::size_t contentLength) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
           std::to_string(contentLength) + "\r\n\r\n";
}

std::string partOfAnInfo() { return R"({"data":{"phones":"+7 812 7802","sro":{"full_description":"СРО)"; }

// A member info with the usual fields and a member of the given size besides.
TFakeResponse paddedInfo(std::size_t paddingBytes) {
    std::string body = R"({"data":{"phones":"+7 812 7802","locality":"Санкт-Петербург","padding":")";
    body.append(paddingBytes, 'x');
    body += R"(","director":"Иванов И. И.","sro":{"full_description":"СРО 78"}}})";
    return TFakeResponse::json(std::move(body));
}

std::string deeplyNested(int levels) { return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']'); }

INSTANTIATE_TEST_SUITE_P(
    Faults, TRunFaultTest,
    ::testing::Values(
        TFaultCase{"ConnectionRefused",
                   [](TRunFaultTest& test, int) -> std::optional<QString> {
                       test.refusing = std::make_unique<TRefusingPort>();
                       return test.memberListAddress(test.refusing->baseUrl());
                   },
                   told(TCause::NoConnection), true},
        TFaultCase{"ResetInTheMiddleOfTheBody",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave(promisingHead(4000) + partOfAnInfo(), TConnectionEnd::Reset, times);
                   },
                   told(TCause::ConnectionBroken), true},
        TFaultCase{"ResetInTheMiddleOfTheBodyOnce",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave(promisingHead(4000) + partOfAnInfo(), TConnectionEnd::Reset, times);
                   },
                   told(TCause::ConnectionBroken), true, 1},
        TFaultCase{"BodyShorterThanItsContentLength",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave(promisingHead(4000) + partOfAnInfo(), TConnectionEnd::Close, times);
                   },
                   told(TCause::ConnectionBroken), true},
        TFaultCase{"ResetInTheHandshakeOnce",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave({}, TConnectionEnd::ResetInHandshake, times);
                   },
                   told(TCause::ConnectionBroken), true, 1},
        TFaultCase{"ClosedInTheHandshake",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave({}, TConnectionEnd::CloseInHandshake, times);
                   },
                   told(TCause::ConnectionBroken), true},
        TFaultCase{"AcceptsAndNeverAnswers",
                   [](TRunFaultTest& test, int times) { return test.misbehave({}, TConnectionEnd::Hold, times); },
                   told(TCause::TimedOut), true, kEveryTime, false, 1},
        TFaultCase{"ServerErrorWithAnHtmlBody",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       TFakeResponse response = maintenancePage();
                       response.status = 500;
                       response.body = "<html><body><h1>500</h1>{\"data\":{}}</body></html>";
                       test.answerFaultyMember(response, times);
                       return std::nullopt;
                   },
                   QStringLiteral("HTTP/1.1 500 Internal Server Error"), true, kEveryTime, false, 10,
                   QStringLiteral("Реестр перегружен или временно не работает (")},
        // Each class of error status says what it means after its line.
        TFaultCase{"MemberNotFound",
                   [](TRunFaultTest& test, int times) { return test.failFaultyMember(404, times); },
                   QStringLiteral("HTTP/1.1 404 Not Found"), false, kEveryTime, false, 10,
                   QStringLiteral("Реестр не нашёл карточку организации (")},
        TFaultCase{"MemberGone",
                   [](TRunFaultTest& test, int times) { return test.failFaultyMember(410, times); },
                   QStringLiteral("HTTP/1.1 410 Gone"), false, kEveryTime, false, 10,
                   QStringLiteral("Реестр не нашёл карточку организации (")},
        TFaultCase{"ListPageNotFound",
                   [](TRunFaultTest& test, int times) {
                       TFakeResponse response = maintenancePage();
                       response.status = 404;
                       return test.answerList(response, times);
                   },
                   QStringLiteral("HTTP/1.1 404 Not Found"), false, kEveryTime, false, 10,
                   QStringLiteral("Реестр не нашёл эту страницу списка (")},
        TFaultCase{"Unauthorized",
                   [](TRunFaultTest& test, int times) { return test.failFaultyMember(401, times); },
                   QStringLiteral("HTTP/1.1 401 Unauthorized"), false, kEveryTime, false, 10,
                   QStringLiteral("Реестр отказал в доступе (")},
        TFaultCase{"Forbidden",
                   [](TRunFaultTest& test, int times) { return test.failFaultyMember(403, times); },
                   QStringLiteral("HTTP/1.1 403 Forbidden"), false, kEveryTime, false, 10,
                   QStringLiteral("Реестр отказал в доступе (")},
        TFaultCase{"TooManyRequests",
                   [](TRunFaultTest& test, int times) { return test.failFaultyMember(429, times); },
                   QStringLiteral("HTTP/1.1 429 Too Many Requests"), true, kEveryTime, false, 10,
                   QStringLiteral("Реестр перегружен или временно не работает (")},
        TFaultCase{"OtherClientError",
                   [](TRunFaultTest& test, int times) { return test.failFaultyMember(418, times); },
                   QStringLiteral("HTTP/1.1 418 I'm a teapot"), false, kEveryTime, false, 10,
                   QStringLiteral("Реестр не смог ответить на запрос (")},
        TFaultCase{"MemberInfoThatIsAnHtmlPage",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       test.answerFaultyMember(maintenancePage(), times);
                       return std::nullopt;
                   },
                   kNotTheRegisters, true},
        TFaultCase{"MemberInfoWithoutData",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       test.answerFaultyMember(TFakeResponse::json(R"({"error":"Сервис недоступен"})"), times);
                       return std::nullopt;
                   },
                   kNotTheRegisters, true},
        TFaultCase{"MemberInfoWithEmptyBody",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       test.answerFaultyMember(TFakeResponse::json(""), times);
                       return std::nullopt;
                   },
                   kNotTheRegisters, true, 1},
        // "data" holding null is the register's own answer: read as it is.
        TFaultCase{"MemberInfoWithNullData",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       test.answerFaultyMember(TFakeResponse::json(R"({"data":null})"), times);
                       return std::nullopt;
                   },
                   kNoSroData},
        TFaultCase{"ListPageThatIsAnHtmlPageOnce",
                   [](TRunFaultTest& test, int times) { return test.answerList(maintenancePage(), times); },
                   kNotTheRegisters, true, 1},
        TFaultCase{"ListPageWithoutData",
                   [](TRunFaultTest& test, int times) {
                       return test.answerList(TFakeResponse::json(R"({"error":"busy"})"), times);
                   },
                   kNotTheRegisters, true},
        TFaultCase{"AnswerJustUnderTheSizeCap",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       test.answerFaultyMember(paddedInfo(static_cast<std::size_t>(kSizeCap) - 1024), times);
                       return std::nullopt;
                   },
                   {}, false, kEveryTime, true},
        TFaultCase{"AnswerOverTheSizeLimit",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       test.answerFaultyMember(paddedInfo(static_cast<std::size_t>(kSizeCap) + 1024), times);
                       return std::nullopt;
                   },
                   told(TCause::AnswerTooLarge)},
        TFaultCase{"CertificateFromAnUnknownAuthority",
                   [](TRunFaultTest& test, int) { return test.listElsewhere({TServerCertificate::UnknownCa}); },
                   told(TCause::CertificateRefused)},
        TFaultCase{"CertificateForAnotherHost",
                   [](TRunFaultTest& test, int) { return test.listElsewhere({TServerCertificate::OtherHost}); },
                   told(TCause::CertificateRefused)},
        TFaultCase{"ServerWithTls13Only",
                   [](TRunFaultTest& test, int) {
                       return test.listElsewhere({TServerCertificate::Trusted, TTlsVersions::Tls13Only});
                   },
                   told(TCause::TlsRefused)},
        TFaultCase{"RedirectLoop",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       test.sendFaultyMemberTo(test.fake.baseUrl(), times);
                       return std::nullopt;
                   },
                   told(TCause::TooManyRedirects)},
        TFaultCase{"AnswerThatIsNotHttpOnce",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave("Service temporarily overloaded\r\n\r\n", TConnectionEnd::Close,
                                             times);
                   },
                   told(TCause::NotHttp), true, 1},
        TFaultCase{"StatusLineThatCannotBeRead",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave("HTTP/1.1 2xx OK\r\nContent-Length: 2\r\n\r\n{}",
                                             TConnectionEnd::Close, times);
                   },
                   told(TCause::NotHttp), true},
        TFaultCase{"HeaderLineOf300KB",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave("HTTP/1.1 200 OK\r\nX-Padding: " + std::string(300 * 1024, 'p') +
                                                 "\r\nContent-Length: 2\r\n\r\n{}",
                                             TConnectionEnd::Close, times);
                   },
                   told(TCause::HeaderTooLong)},
        // The list's https address sends the request on to an http one.
        TFaultCase{"RedirectToPlainHttp",
                   [](TRunFaultTest& test, int times) {
                       return test.answerList(TFakeResponse::redirect(307, "http://127.0.0.1:9/api/sro/5/member/list"),
                                              times);
                   },
                   told(TCause::DowngradeRefused)},
        TFaultCase{"MemberInfoNested100000Deep",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       test.answerFaultyMember(TFakeResponse::json(deeplyNested(100000)), times);
                       return std::nullopt;
                   },
                   kNotTheRegisters, true},
        TFaultCase{"MemberListNested100000Deep",
                   [](TRunFaultTest& test, int times) {
                       return test.answerList(TFakeResponse::json(R"({"data":)" + deeplyNested(100000) + "}"),
                                              times);
                   },
                   kNotTheRegisters, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// A register, or a proxy before it, that answers every list page with 200 and
// JSON but not with the whole list, or with a list that moves while it is
// read. Each case ends with every member written once, or with an «Ошибка»
// line and the loss counted.
namespace {

constexpr long long kLongSroId = 9;
constexpr int kLongListSize = 45;
const std::string kLongListPath = "/api/sro/9/member/list";

// The member at a 1-based place of the list as the register first holds it.
long long memberAt(int place) { return 900 + place; }

std::vector<long long> placesToIds(int first, int last) {
    std::vector<long long> ids;
    for (int place = first; place <= last; ++place)
        ids.push_back(memberAt(place));
    return ids;
}

int requestedPage(const TRecordedRequest& request) {
    static const std::regex page(R"("page":(\d+))");
    std::smatch match;
    return std::regex_search(request.body, match, page) ? std::stoi(match[1].str()) : 0;
}

std::string itemsJson(const std::vector<long long>& ids) {
    std::string items = "[";
    for (const long long id : ids) {
        if (items.size() > 1)
            items += ',';
        items += R"({"id":)" + std::to_string(id) + R"(,"short_description":"ООО Участник )" + std::to_string(id) +
                 R"(","member_status":{"title":"Является членом"},"inn":"7800)" + std::to_string(id) +
                 R"(","registry_registration_date_time_string":"2020-01-02 03:04:05"})";
    }
    return items + "]";
}

// One page of a list held in this order, with the count and the page count
// written as given (any JSON).
std::string pageOf(const std::vector<long long>& order, int page, const std::string& count = "45",
                   const std::string& countPages = "3") {
    const auto begin = std::min(order.size(), static_cast<std::size_t>(page - 1) * 20);
    const auto end = std::min(order.size(), begin + 20);
    const std::vector<long long> ids(order.begin() + static_cast<std::ptrdiff_t>(begin),
                                     order.begin() + static_cast<std::ptrdiff_t>(end));
    return R"({"data":{"count":)" + count + R"(,"countPages":)" + countPages + R"(,"data":)" + itemsJson(ids) + "}}";
}

std::string pageOf(int page) { return pageOf(placesToIds(1, kLongListSize), page); }

// The first page with a page count of its own, every time or the first time only.
template <bool kEveryTime>
std::string firstPageCounting(const char* countPages, int page, int call) {
    if (page == 1 && (kEveryTime || call == 1))
        return pageOf(placesToIds(1, kLongListSize), 1, "45", countPages);
    return pageOf(page);
}

struct TListFault {
    const char* name;
    // The body of the list's answer to a request for this page, the call-th
    // request for the list (from 1).
    std::string (*page)(int page, int call);
    // Places of the members written, from and to, each once.
    std::vector<std::pair<int, int>> written;
    // The summary's count of errors.
    int failures;
    // A part of every «Ошибка» line that is not the count check's; none when null.
    const char* error = nullptr;
    // The count check reports the list short, with this many members seen.
    int shortWith = 0;
    // Members written whose repeat is logged.
    int repeatsLogged = 0;
    // The list is read a second time in the recovery pass.
    bool readAgain = false;
};

void PrintTo(const TListFault& fault, std::ostream* out) { *out << fault.name; }

class TListFaultTest : public TLoopbackRunTest, public ::testing::WithParamInterface<TListFault> {
public:
    TListFaultTest() {
        for (int place = 1; place <= kLongListSize + 1; ++place)
            fake.addMember(kLongSroId + (place > kLongListSize ? 1 : 0), TFakeMember::sample(memberAt(place)));
    }
    QString link(long long id) const { return memberPageAddress(fake.baseUrl(), QString::number(id)); }
};

TEST_P(TListFaultTest, EveryMemberWrittenOnceOrTheLossReported) {
    const TListFault& fault = GetParam();
    auto calls = std::make_shared<std::atomic<int>>(0);
    fake.handle(kLongListPath, [&fault, calls](const TRecordedRequest& request) {
        return TFakeResponse::json(fault.page(requestedPage(request), ++*calls));
    });
    const QString address = fake.baseUrl() + QStringLiteral("/sro/%1/member/list").arg(kLongSroId);
    const TRunOutcome outcome = run({address});

    const QStringList logLines = reports.logLines();
    const std::string log = logLines.join('\n').toStdString();
    const TResultsCsv csv = TResultsCsv::read(results);
    ASSERT_TRUE(csv.isValid()) << csv.problem().toStdString();
    int rows = 0;
    for (int place = 1; place <= kLongListSize + 1; ++place) {
        const bool written = std::any_of(fault.written.begin(), fault.written.end(), [place](const auto& range) {
            return place >= range.first && place <= range.second;
        });
        EXPECT_EQ(csv.rowsWithLink(link(memberAt(place))), written ? 1 : 0) << place << '\n' << log;
        rows += written ? 1 : 0;
    }
    EXPECT_EQ(csv.lines().size(), 1 + rows);

    const QString countCheck =
        QStringLiteral("Ошибка: список прочитан не полностью: %1\u00A0— в реестре организаций: 45, получено: %2")
            .arg(address)
            .arg(fault.shortWith);
    QStringList errors = reports.errors();
    EXPECT_EQ(errors.removeAll(countCheck), fault.shortWith > 0 ? 1 : 0) << log;
    if (fault.error == nullptr)
        EXPECT_TRUE(errors.isEmpty()) << log;
    else
        EXPECT_FALSE(errors.isEmpty()) << log;
    for (const QString& error : errors)
        EXPECT_TRUE(error.contains(QString::fromUtf8(fault.error))) << error.toStdString();
    EXPECT_EQ(logLines.filter(QStringLiteral("организация уже записана")).size(), fault.repeatsLogged) << log;
    EXPECT_EQ(logLines.filter(QStringLiteral("Читаем список ещё раз: ") + address).size(), fault.readAgain ? 1 : 0)
        << log;

    EXPECT_EQ(outcome.failures, fault.failures);
    EXPECT_EQ(outcome.rowsWritten, rows);
    EXPECT_EQ(summaryOf(logLines), runSummaryLines(rows, fault.failures));
    ASSERT_EQ(outcome.lists.size(), 1u);
    EXPECT_EQ(outcome.lists.front().readToEnd, fault.failures == 0);
    EXPECT_TRUE(outcome.lists.front().missingLinks.isEmpty());
}

constexpr const char* kBadPageCount = "(неверное число страниц: ";

INSTANTIATE_TEST_SUITE_P(
    Lists, TListFaultTest,
    ::testing::Values(
        TListFault{"RegisterThatBehaves", [](int page, int) { return pageOf(page); }, {{1, 45}}, 0},
        TListFault{"ShortPage",
                   [](int page, int) {
                       return page == 2 ? pageOf(placesToIds(1, 25), 2) : pageOf(page);
                   },
                   {{1, 25}, {41, 45}}, 1, nullptr, 30, 0, true},
        TListFault{"ShortPageOnce",
                   [](int page, int call) {
                       return page == 2 && call == 2 ? pageOf(placesToIds(1, 25), 2) : pageOf(page);
                   },
                   {{1, 45}}, 0, nullptr, 0, 0, true},
        TListFault{"NegativePageCount", [](int page, int call) { return firstPageCounting<true>("-3", page, call); },
                   {}, 1, "неверное число страниц: -3"},
        TListFault{"PageCountInWords",
                   [](int page, int call) { return firstPageCounting<true>(R"("три")", page, call); }, {}, 1,
                   "неверное число страниц: три"},
        TListFault{"PageCountOutOfRange",
                   [](int page, int call) { return firstPageCounting<true>("1e300", page, call); }, {}, 1,
                   kBadPageCount},
        TListFault{"PageCountThatWouldWrapToOne",
                   [](int page, int call) { return firstPageCounting<true>("4294967297", page, call); }, {}, 1,
                   "неверное число страниц: 4294967297"},
        TListFault{"MorePagesThanTheCountAllows",
                   [](int page, int call) { return firstPageCounting<true>("5", page, call); }, {}, 1,
                   "(страниц: 5, а организаций: 45)"},
        TListFault{"PageCountAsAFractionOfNoFraction",
                   [](int page, int call) { return firstPageCounting<true>("3.0", page, call); }, {{1, 45}}, 0},
        TListFault{"BadPageCountOnce",
                   [](int page, int call) { return firstPageCounting<false>("-3", page, call); }, {{1, 45}}, 0,
                   "неверное число страниц: -3"},
        TListFault{"FirstPageDataAnArray",
                   [](int page, int) -> std::string {
                       return page == 1 ? R"({"data":)" + itemsJson(placesToIds(1, 20)) + "}" : pageOf(page);
                   },
                   {}, 1, "(„data“\u00A0— массив, а не объект)"},
        TListFault{"FirstPageDataNull",
                   [](int page, int) -> std::string { return page == 1 ? R"({"data":null})" : pageOf(page); }, {}, 1,
                   "(нет ни числа организаций, ни списка)"},
        TListFault{"LaterPageDataAText",
                   [](int page, int) -> std::string {
                       return page == 2 ? R"({"data":"maintenance"})" : pageOf(page);
                   },
                   {{1, 20}, {41, 45}}, 1, "(„data“\u00A0— текст „maintenance“, а не объект)", 25, 0, true},
        TListFault{"ItemsThatAreNotAList",
                   [](int page, int) -> std::string {
                       return page == 3 ? R"({"data":{"count":45,"countPages":3,"data":{"id":941}}})" : pageOf(page);
                   },
                   {{1, 40}}, 1, "(„data.data“\u00A0— объект, а не список)", 40, 0, true},
        TListFault{"DataTwiceTheLastEmpty",
                   [](int page, int) -> std::string {
                       if (page != 2)
                           return pageOf(page);
                       std::string twice = pageOf(page);
                       twice.pop_back();
                       return twice + R"(,"data":{}})";
                   },
                   {{1, 20}, {41, 45}}, 1, "(„data“ повторяется)", 25, 0, true},
        TListFault{"RegisterIgnoresThePage", [](int, int) { return pageOf(1); }, {{1, 20}}, 1, nullptr, 20, 20, true},
        // Member 21 moves to the top once page 1 has been read: the others
        // shift down, so page 2 begins with member 20 and 21 is on no page read.
        TListFault{"MemberMovesToAnEarlierPage",
                   [](int page, int call) {
                       if (call == 1)
                           return pageOf(page);
                       std::vector<long long> order = placesToIds(1, kLongListSize);
                       std::rotate(order.begin(), order.begin() + 20, order.begin() + 21);
                       return pageOf(order, page);
                   },
                   {{1, 45}}, 0, nullptr, 0, 1, true},
        // A new member at the top once page 1 has been read: the list's count
        // was 45 when it was read, and every one of those 45 is written once.
        TListFault{"MemberInsertedAtTheTop",
                   [](int page, int call) {
                       if (call == 1)
                           return pageOf(page);
                       std::vector<long long> order = placesToIds(1, kLongListSize);
                       order.insert(order.begin(), memberAt(kLongListSize + 1));
                       return pageOf(order, page, "46");
                   },
                   {{1, 45}}, 0, nullptr, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
