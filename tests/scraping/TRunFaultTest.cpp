// The run over the real client when the register misbehaves: each fault hits
// one member's info (or one member list) while the rest of the register works.
// Whatever the fault, the run logs it, goes on, writes every row it can
// exactly once, keeps the results file valid and ends with its end steps. A
// fault that may pass is asked again in the recovery pass: one that comes
// every time is logged a second time there and counted, one that comes once
// is answered there and its rows are written last.
#include "register/RegisterApi.h"
#include "results/ResultsTable.h"
#include "support/QtPrinters.h"
#include "support/TCurlGlobal.h"
#include "support/TGate.h"
#include "support/TLoopbackRunTest.h"
#include "support/TMisbehavingServer.h"
#include "support/TResultsCsv.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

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
    // A part of the "Ошибка: " line; none is logged when null.
    const char* error;
    // Asked again in the recovery pass.
    bool transient = false;
    int times = kEveryTime;
    // A fault on the faulty member's info costs its row unless this is set.
    bool faultyMemberWritten = false;
    // How long the client waits for data: short where the register never
    // answers, long where a large answer takes its time on a busy machine.
    int stallSeconds = 10;

    // Asked again and answered then.
    bool recovered() const { return error != nullptr && transient && times == 1; }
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
    if (fault.error == nullptr) {
        EXPECT_TRUE(errors.isEmpty()) << log.toStdString();
    } else {
        ASSERT_EQ(errors.size(), fault.transient && !fault.recovered() ? 2 : 1) << log.toStdString();
        for (const QString& error : errors)
            EXPECT_TRUE(error.contains(QString::fromUtf8(fault.error))) << error.toStdString();
    }
    EXPECT_EQ(logLines.contains(QStringLiteral("Повторяем запросы, завершившиеся ошибкой: 1")),
              fault.error != nullptr && fault.transient)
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
    const bool listAnswered = faultyList && (fault.error == nullptr || fault.recovered());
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
    const int lost = fault.error == nullptr || fault.recovered() ? 0 : 1;
    ASSERT_GE(logLines.size(), 2);
    EXPECT_EQ(logLines.at(logLines.size() - 2),
              QStringLiteral("Итого: записано организаций: %1, ошибок: %2").arg(rows).arg(lost));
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
    const QStringList tail = log.mid(log.size() - 3);
    EXPECT_EQ(tail, (QStringList{QStringLiteral("Итого: записано организаций: 1, ошибок: 1"), kOpening,
                                 QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli run --continue)")}));
    EXPECT_EQ(opened, QStringList{tablePathFor(results)});
    EXPECT_EQ(reports.events().constLast(), QStringLiteral("end"));
}

constexpr const char* kLostConnection = "Соединение с сервером прервано";
constexpr const char* kNotTheRegisters = "В ответе сервера нет данных реестра";
constexpr const char* kNoSroData = "Нет данных о СРО";
constexpr const char* kTls = "Ошибка TLS";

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
                   "Не удалось подключиться к серверу", true},
        TFaultCase{"ResetInTheMiddleOfTheBody",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave(promisingHead(4000) + partOfAnInfo(), TConnectionEnd::Reset, times);
                   },
                   kLostConnection, true},
        TFaultCase{"ResetInTheMiddleOfTheBodyOnce",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave(promisingHead(4000) + partOfAnInfo(), TConnectionEnd::Reset, times);
                   },
                   kLostConnection, true, 1},
        TFaultCase{"BodyShorterThanItsContentLength",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave(promisingHead(4000) + partOfAnInfo(), TConnectionEnd::Close, times);
                   },
                   kLostConnection, true},
        TFaultCase{"ResetInTheHandshakeOnce",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave({}, TConnectionEnd::ResetInHandshake, times);
                   },
                   kLostConnection, true, 1},
        TFaultCase{"ClosedInTheHandshake",
                   [](TRunFaultTest& test, int times) {
                       return test.misbehave({}, TConnectionEnd::CloseInHandshake, times);
                   },
                   kLostConnection, true},
        TFaultCase{"AcceptsAndNeverAnswers",
                   [](TRunFaultTest& test, int times) { return test.misbehave({}, TConnectionEnd::Hold, times); },
                   "Превышено время ожидания ответа", true, kEveryTime, false, 1},
        TFaultCase{"ServerErrorWithAnHtmlBody",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       TFakeResponse response = maintenancePage();
                       response.status = 500;
                       response.body = "<html><body><h1>500</h1>{\"data\":{}}</body></html>";
                       test.answerFaultyMember(response, times);
                       return std::nullopt;
                   },
                   "HTTP/1.1 500 Internal Server Error", true},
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
        TFaultCase{"FiftyMegabyteAnswer",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       test.answerFaultyMember(paddedInfo(std::size_t{50} * 1024 * 1024), times);
                       return std::nullopt;
                   },
                   nullptr, false, kEveryTime, true},
        TFaultCase{"AnswerOverTheSizeLimit",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       test.answerFaultyMember(paddedInfo(std::size_t{65} * 1024 * 1024), times);
                       return std::nullopt;
                   },
                   "Ответ сервера слишком велик"},
        TFaultCase{"CertificateFromAnUnknownAuthority",
                   [](TRunFaultTest& test, int) { return test.listElsewhere({TServerCertificate::UnknownCa}); },
                   kTls},
        TFaultCase{"CertificateForAnotherHost",
                   [](TRunFaultTest& test, int) { return test.listElsewhere({TServerCertificate::OtherHost}); },
                   kTls},
        TFaultCase{"ServerWithTls13Only",
                   [](TRunFaultTest& test, int) {
                       return test.listElsewhere({TServerCertificate::Trusted, TTlsVersions::Tls13Only});
                   },
                   kTls},
        TFaultCase{"RedirectLoop",
                   [](TRunFaultTest& test, int times) -> std::optional<QString> {
                       test.sendFaultyMemberTo(test.fake.baseUrl(), times);
                       return std::nullopt;
                   },
                   "Слишком много перенаправлений"},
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
