// The run over the real client when the register misbehaves: each fault hits
// one member's info (or one member list) while the rest of the register works.
// Whatever the fault, the run logs it, goes on, writes every row it can
// exactly once, keeps the results file valid and ends with its end steps. A
// fault that may pass is asked again in the recovery pass; these faults stay,
// so it is logged a second time there.
#include "register/RegisterApi.h"
#include "support/QtPrinters.h"
#include "support/TCurlGlobal.h"
#include "support/TLoopbackRunTest.h"
#include "support/TMisbehavingServer.h"
#include "support/TResultsCsv.h"

#include <QDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

const QString kOpening = QStringLiteral("Открываем файл с результатами");

TFakeMember member(long long id) { return TFakeMember::sample(id); }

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

struct TFaultCase {
    const char* name;
    // Sets the fault up. Returns the address line of a member list that meets
    // the fault, or nothing when the fault is on the faulty member's info.
    std::optional<QString> (*arrange)(TRunFaultTest& test);
    // A part of the "Ошибка: " line; none is logged when null.
    const char* error;
    // A fault on the faulty member's info costs its row unless this is set.
    bool faultyMemberWritten = false;
    // Asked again in the recovery pass.
    bool transient = false;
    // How long the client waits for data: short where the register never
    // answers, long where a large answer takes its time on a busy machine.
    int stallSeconds = 10;
};

void PrintTo(const TFaultCase& fault, std::ostream* out) { *out << fault.name; }

class TRunFaultTest : public TLoopbackRunTest, public ::testing::WithParamInterface<TFaultCase> {
public:
    TRunFaultTest() {
        for (const long long id : kMemberIds)
            fake.addMember(kSroId, member(id));
    }

    QString memberListAddress(const QString& baseUrl, long long sroId = kSroId) const {
        return baseUrl + QStringLiteral("/sro/%1/member/list").arg(sroId);
    }

    void answerFaultyMember(const TFakeResponse& response) {
        fake.handle(kFaultyInfoPath, [response](const TRecordedRequest&) { return response; });
    }

    // The faulty member's info request ends up at another server: the register
    // redirects it there, with its POST and body.
    void sendFaultyMemberTo(const QString& baseUrl) {
        answerFaultyMember(TFakeResponse::redirect(307, baseUrl.toStdString() + kFaultyInfoPath));
    }

    std::optional<QString> misbehave(std::string answer, TConnectionEnd end) {
        misbehaving = std::make_unique<TMisbehavingServer>(std::move(answer), end);
        sendFaultyMemberTo(misbehaving->baseUrl());
        return std::nullopt;
    }

    // A second register, set up wrongly, serving the same SRO.
    std::optional<QString> listElsewhere(TFakeRegisterOptions options) {
        elsewhere = std::make_unique<TFakeRegister>(options);
        elsewhere->addMember(kSroId, member(1));
        return memberListAddress(elsewhere->baseUrl());
    }

    std::unique_ptr<TMisbehavingServer> misbehaving;
    std::unique_ptr<TFakeRegister> elsewhere;
    std::unique_ptr<TRefusingPort> refusing;
};

TEST_P(TRunFaultTest, LogsTheFaultGoesOnAndKeepsEveryOtherRow) {
    const TFaultCase& fault = GetParam();
    const std::optional<QString> faultyList = fault.arrange(*this);
    QStringList lines;
    if (faultyList)
        lines.append(*faultyList);
    lines.append(memberListAddress(fake.baseUrl()));
    run(lines, fault.stallSeconds);

    const QStringList logLines = reports.logLines();
    const QString log = logLines.join('\n');
    const QStringList errors = reports.errors();
    if (fault.error == nullptr) {
        EXPECT_TRUE(errors.isEmpty()) << log.toStdString();
    } else {
        ASSERT_EQ(errors.size(), fault.transient ? 2 : 1) << log.toStdString();
        for (const QString& error : errors)
            EXPECT_TRUE(error.contains(QString::fromUtf8(fault.error))) << error.toStdString();
    }
    EXPECT_EQ(logLines.contains(QStringLiteral("Повторяем запросы, завершившиеся ошибкой: 1")), fault.transient)
        << log.toStdString();

    const TResultsCsv csv = TResultsCsv::read(openedFile());
    ASSERT_TRUE(csv.isValid()) << csv.problem().toStdString();
    int rows = 0;
    for (const long long id : kMemberIds) {
        const bool lost = id == kFaultyMemberId && !faultyList && !fault.faultyMemberWritten;
        const int expected = lost ? 0 : 1;
        EXPECT_EQ(csv.rowsWithLink(memberPageAddress(fake.baseUrl(), QString::number(id))), expected) << id;
        rows += expected;
    }
    EXPECT_EQ(csv.lines().size(), 1 + rows);

    // The end steps ran: the summary, the file closed and opened, the end reported.
    ASSERT_GE(logLines.size(), 2);
    EXPECT_EQ(logLines.at(logLines.size() - 2), QStringLiteral("Итого: записано организаций: %1, ошибок: %2")
                                                           .arg(rows)
                                                           .arg(fault.error == nullptr ? 0 : 1));
    EXPECT_EQ(logLines.constLast(), kOpening);
    EXPECT_EQ(reports.events().constLast(), QStringLiteral("end"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("data*.csv")}, QDir::Files).size(), 1);
}

constexpr const char* kLostConnection = "Соединение с сервером прервано";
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
                   [](TRunFaultTest& test) -> std::optional<QString> {
                       test.refusing = std::make_unique<TRefusingPort>();
                       return test.memberListAddress(test.refusing->baseUrl());
                   },
                   "Не удалось подключиться к серверу", false, true},
        TFaultCase{"ResetInTheMiddleOfTheBody",
                   [](TRunFaultTest& test) {
                       return test.misbehave(promisingHead(4000) + partOfAnInfo(), TConnectionEnd::Reset);
                   },
                   kLostConnection, false, true},
        TFaultCase{"BodyShorterThanItsContentLength",
                   [](TRunFaultTest& test) {
                       return test.misbehave(promisingHead(4000) + partOfAnInfo(), TConnectionEnd::Close);
                   },
                   kLostConnection, false, true},
        TFaultCase{"AcceptsAndNeverAnswers",
                   [](TRunFaultTest& test) { return test.misbehave({}, TConnectionEnd::Hold); },
                   "Превышено время ожидания ответа", false, true, 1},
        TFaultCase{"ServerErrorWithAnHtmlBody",
                   [](TRunFaultTest& test) -> std::optional<QString> {
                       TFakeResponse response;
                       response.status = 500;
                       response.contentType = "text/html; charset=utf-8";
                       response.body = "<html><body><h1>500</h1>{\"data\":{}}</body></html>";
                       test.answerFaultyMember(response);
                       return std::nullopt;
                   },
                   "HTTP/1.1 500 Internal Server Error", false, true},
        TFaultCase{"AnswerThatIsNotJson",
                   [](TRunFaultTest& test) -> std::optional<QString> {
                       TFakeResponse response;
                       response.contentType = "text/html; charset=utf-8";
                       response.body = "<html><body>Технические работы</body></html>";
                       test.answerFaultyMember(response);
                       return std::nullopt;
                   },
                   kNoSroData},
        TFaultCase{"FiftyMegabyteAnswer",
                   [](TRunFaultTest& test) -> std::optional<QString> {
                       test.answerFaultyMember(paddedInfo(std::size_t{50} * 1024 * 1024));
                       return std::nullopt;
                   },
                   nullptr, true},
        TFaultCase{"AnswerOverTheSizeLimit",
                   [](TRunFaultTest& test) -> std::optional<QString> {
                       test.answerFaultyMember(paddedInfo(std::size_t{65} * 1024 * 1024));
                       return std::nullopt;
                   },
                   "Ответ сервера слишком велик"},
        TFaultCase{"CertificateFromAnUnknownAuthority",
                   [](TRunFaultTest& test) { return test.listElsewhere({TServerCertificate::UnknownCa}); }, kTls},
        TFaultCase{"CertificateForAnotherHost",
                   [](TRunFaultTest& test) { return test.listElsewhere({TServerCertificate::OtherHost}); }, kTls},
        TFaultCase{"ServerWithTls13Only",
                   [](TRunFaultTest& test) {
                       return test.listElsewhere({TServerCertificate::Trusted, TTlsVersions::Tls13Only});
                   },
                   kTls},
        TFaultCase{"RedirectLoop",
                   [](TRunFaultTest& test) -> std::optional<QString> {
                       test.sendFaultyMemberTo(test.fake.baseUrl());
                       return std::nullopt;
                   },
                   "Слишком много перенаправлений"},
        TFaultCase{"MemberInfoNested100000Deep",
                   [](TRunFaultTest& test) -> std::optional<QString> {
                       test.answerFaultyMember(TFakeResponse::json(deeplyNested(100000)));
                       return std::nullopt;
                   },
                   kNoSroData},
        // A list page that cannot be read brings no members and no error.
        TFaultCase{"MemberListNested100000Deep",
                   [](TRunFaultTest& test) -> std::optional<QString> {
                       test.fake.handle("/api/sro/5/member/list", [](const TRecordedRequest&) {
                           return TFakeResponse::json(R"({"data":)" + deeplyNested(100000) + "}");
                       });
                       return test.memberListAddress(test.fake.baseUrl(), 5);
                   },
                   nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
