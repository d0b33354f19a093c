/*
 * Drives the HTTP client against servers running on this machine and checks both sides of each
 * exchange: what the server received and what the caller got back or caught. A test first installs
 * the handlers that answer, then posts through a lease, which must be given back before the next
 * one can be had, and then reads the recorded requests. Small helpers turn thrown failures into
 * values that can be compared. The fixture shares one register and one client within a test, so
 * cookies, user agent and charset carry over from post to post; tests of time-outs, trust or
 * broken answers build clients with settings of their own.
 */
#include "register/THttpClient.h"

#include "platform/TFailure.h"
#include "register/RegisterApi.h"
#include "register/TRequestFailure.h"
#include "support/TCurlGlobal.h"
#include "support/TFakeRegister.h"
#include "support/TKeepAliveServer.h"
#include "support/TMisbehavingServer.h"
#include "support/TTestCertificates.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Before main() and so before any thread.
const TCurlGlobal kCurlGlobal;

// Copies exactly the view's length, so the view needs no closing zero and the result does not
// depend on the view's lifetime.
QByteArray bytes(std::string_view text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

using TCause = TRequestFailure::TCause;

// Trusts the CA that signed this server's certificate. The time-outs of 5 seconds keep a hanging
// request from holding up the test run; settings not named here keep their defaults.
THttpClientSettings settingsFor(const TFakeRegister& server) {
    THttpClientSettings settings;
    settings.caFile = server.caFile();
    settings.connectTimeoutSeconds = 5;
    settings.stallTimeoutSeconds = 5;
    return settings;
}

// One member info request on a lease of its own.
QString postTo(THttpClient& client, const QString& address) {
    // The client must not be leased when this is called, since the pointer is used unchecked. The
    // temporary lease lasts until text() has made the string and is then released, so calls can
    // follow one another on the same client.
    return client.tryAcquire()->post(address, memberInfoRequestBody(), bytes(RegisterHeaders::ContentTypeJson)).text();
}

// The message of the TFailure the call throws; empty when it returns.
QString failureOf(const std::function<void()>& call) {
    // TRequestFailure is caught here as well, and tests compare its message through this helper.
    // An exception of another type passes through and fails the test, so a mistake in the test
    // itself is not taken for a failed request.
    try {
        call();
    } catch (const TFailure& failure) {
        return failure.message();
    }
    return {};
}

// The TRequestFailure the call throws; none when it returns.
std::optional<TRequestFailure> requestFailureOf(const std::function<void()>& call) {
    // Needed where the cause and kind matter and not just the message. The result is a copy,
    // because the exception object ends with the catch block. A TFailure that is not a
    // TRequestFailure passes through.
    try {
        call();
    } catch (const TRequestFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

// The handler owns both strings, since it is called long after this function has returned. It
// builds a new response from them at each call, so one handler can answer any number of requests.
TFakeHandler answering(std::string body, std::string contentType = "application/json; charset=utf-8") {
    return [body = std::move(body), contentType = std::move(contentType)](const TRecordedRequest&) {
        TFakeResponse response = TFakeResponse::json(body);
        response.contentType = contentType;
        return response;
    };
}

class THttpClientTest : public testing::Test {
protected:
    // The path is appended to the base address as it stands and so must begin with a slash. The
    // lease is held just for this call: whatever a later post still sees, such as a cookie or the
    // user agent, was kept by the client and not by the lease.
    QString post(const std::string& path, const QByteArray& body = memberInfoRequestBody(),
                 const QByteArray& contentType = bytes(RegisterHeaders::ContentTypeJson)) {
        // A client that is still leased is a mistake in the test. It is reported as a logic_error,
        // which failureOf() does not catch, so it cannot pass for a failed request.
        const auto lease = m_client.tryAcquire();
        if (!lease)
            throw std::logic_error("the client is leased");
        return lease->post(m_register.baseUrl() + QString::fromStdString(path), body, contentType).text();
    }

    QString failureOfPost(const std::string& path) {
        return failureOf([&] { post(path); });
    }

    // Works on the copy that requests() hands out. After a redirect this is the request to the
    // final address, not the one that was posted.
    TRecordedRequest lastRequest() const {
        const std::vector<TRecordedRequest> requests = m_register.requests();
        if (requests.empty())
            throw std::logic_error("no request arrived");
        return requests.back();
    }

    // Built before the client, which needs the register's CA file, and destroyed after it, so the
    // server is still there while the client is being torn down.
    TFakeRegister m_register;
    THttpClient m_client{settingsFor(m_register)};
};

TEST_F(THttpClientTest, SendsHttp10WithExactlyTheRegisterHeaders) {
    m_register.handle("/api/sro/list", answering("{}"));
    const QByteArray body = listRequestBody(1, TListPageSize::Sros);
    post("/api/sro/list", body);

    const TRecordedRequest request = lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.version, "HTTP/1.0");
    // A multiset keeps repeated names, so the comparison fails for a header sent twice as well as
    // for one too many or too few. With a set, a doubled Accept would go unnoticed.
    std::multiset<std::string> names;
    for (const auto& header : request.headers)
        names.insert(header.first);
    EXPECT_EQ(names, (std::multiset<std::string>{"Accept", "Connection", "Content-Length", "Content-Type", "Host",
                                                 "User-Agent"}));
    EXPECT_EQ(request.header("Accept"), RegisterHeaders::Accept);
    EXPECT_EQ(request.header("Connection"), "keep-alive");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Content-Length"), std::to_string(body.size()));
    // The port is part of the Host value because the register listens on one that is not the
    // default for https.
    EXPECT_EQ(request.header("Host"), "127.0.0.1:" + std::to_string(m_register.port()));
}

TEST_F(THttpClientTest, UserAgentChangesOnceARunSetsItAndThenStays) {
    m_register.handlePattern(".*", answering("{}"));
    post("/first");
    EXPECT_EQ(lastRequest().header("User-Agent"), RegisterHeaders::ClientUserAgent);

    // Set through a lease that ends with this statement; the two posts below use leases of their
    // own and still send the new value, so it belongs to the client's lasting state.
    m_client.tryAcquire()->setUserAgent(bytes(RegisterHeaders::RunUserAgent));
    post("/second");
    EXPECT_EQ(lastRequest().header("User-Agent"), RegisterHeaders::RunUserAgent);
    post("/third");
    EXPECT_EQ(lastRequest().header("User-Agent"), RegisterHeaders::RunUserAgent);
}

TEST_F(THttpClientTest, SendsTheBodyAsGivenWithoutItsOuterWhitespace) {
    struct TCase {
        const char* name;
        QByteArray given;
        std::string sent;
    };
    // Blanks and control characters are cut at both ends and nothing inside is touched or
    // percent-encoded. The literal with control characters has 11 of its own; the length of 12
    // takes in its closing zero byte, so a zero is among what is cut at the end.
    const TCase cases[] = {
        {"SRO list page 1", listRequestBody(1, TListPageSize::Sros),
         R"({"filters":{},"page":1,"pageCount":"100","sortBy":{}})"},
        {"member list page 3", listRequestBody(3, TListPageSize::Members),
         R"({"filters":{},"page":3,"pageCount":"20","sortBy":{}})"},
        {"member info", memberInfoRequestBody(), "{}"},
        {"control characters around", QByteArray(" \t\r\n\x01{}\x1f \r\n", 12), "{}"},
        {"inner blanks and form characters", R"(  {"q": "a+b&c=d%20 e"}
)",
         R"({"q": "a+b&c=d%20 e"})"},
        {"UTF-8 inside", QByteArray("{\"name\":\"\xd0\x9e\xd0\x9e\xd0\x9e\"}"),
         "{\"name\":\"\xd0\x9e\xd0\x9e\xd0\x9e\"}"},
    };
    m_register.handlePattern(".*", answering("{}"));
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        post("/api/member/1/info", testCase.given);
        const TRecordedRequest request = lastRequest();
        EXPECT_EQ(request.body, testCase.sent);
        // The length must be that of the trimmed body: 2 for the "{}" cut out of 12 bytes. A
        // larger value would leave the server waiting for bytes that never come.
        EXPECT_EQ(request.header("Content-Length"), std::to_string(testCase.sent.size()));
    }
}

TEST_F(THttpClientTest, SendsBackTheCookiesTheServerSet) {
    m_register.handle("/login", [](const TRecordedRequest&) {
        TFakeResponse response = TFakeResponse::json("{}");
        // Two cookies of different reach: "session" goes with every path on the server, "region"
        // with paths under /api. Hence both are expected at /api/sro/list and "session" alone at
        // /other.
        response.headers = {{"Set-Cookie", "session=abc123; Path=/"}, {"Set-Cookie", "region=77; Path=/api"}};
        return response;
    });
    m_register.handlePattern(".*", answering("{}"));

    post("/login");
    EXPECT_EQ(lastRequest().headerCount("Cookie"), 0U);
    post("/api/sro/list");
    // Looks for each cookie by itself, so that the order in which the two are sent does not
    // matter.
    const std::string cookies = lastRequest().header("Cookie");
    EXPECT_NE(cookies.find("session=abc123"), std::string::npos) << cookies;
    EXPECT_NE(cookies.find("region=77"), std::string::npos) << cookies;
    post("/other");
    EXPECT_EQ(lastRequest().header("Cookie"), "session=abc123");
}

TEST_F(THttpClientTest, FollowsRedirectsKeepingThePostExceptAfter303) {
    struct TCase {
        int status;
        std::string method;
        std::string body;
    };
    const std::string body = listRequestBody(2, TListPageSize::Members).toStdString();
    // By default libcurl turns a POST into a GET after 301, 302 and 303. The first two rows
    // therefore hold only if the client asks for the method to be kept; 303 is the one status here
    // that drops both the method and the body.
    const TCase cases[] = {
        {301, "POST", body}, {302, "POST", body}, {307, "POST", body}, {308, "POST", body}, {303, "GET", ""},
    };
    m_register.handle("/target", answering(R"({"data":"moved here"})"));
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.status);
        // Installed anew in each round and used within it, which is why it may capture the round's
        // testCase by reference.
        m_register.handle("/start", [&](const TRecordedRequest&) {
            return TFakeResponse::redirect(testCase.status, m_register.baseUrl().toStdString() + "/target");
        });
        // Without this the requests of earlier rounds would still be listed, and index 1 would not
        // be this round's redirected request.
        m_register.clearRequests();

        EXPECT_EQ(post("/start", QByteArray::fromStdString(body)), R"({"data":"moved here"})");
        const std::vector<TRecordedRequest> requests = m_register.requests();
        // Stops the test if the redirect was not followed, since the lines below read the second
        // request.
        ASSERT_EQ(requests.size(), 2U);
        EXPECT_EQ(requests[1].path, "/target");
        EXPECT_EQ(requests[1].method, testCase.method);
        EXPECT_EQ(requests[1].body, testCase.body);
        EXPECT_EQ(requests[1].version, "HTTP/1.0");
        // libcurl keeps the Content-Type header on the GET; harmless without a body.
        if (testCase.body.empty())
            EXPECT_EQ(requests[1].headerCount("Content-Length"), 0U);
        else
            EXPECT_EQ(requests[1].header("Content-Length"), std::to_string(body.size()));
    }
}

TEST_F(THttpClientTest, FollowsFourteenRedirectsInARowAndFailsOnTheFifteenth) {
    // The handler reads this through a reference, so changing it between posts sets the length of
    // the next chain.
    int chainLength = 0;
    // The number starts after the 5 characters of "/hop/". Hop n sends on to n + 1 until n equals
    // chainLength, with 302 on even and 307 on odd hops, so both kinds count towards the same
    // limit. The addresses are relative and must be resolved against the current one.
    m_register.handlePattern(R"(/hop/\d+)", [&](const TRecordedRequest& request) {
        const int hop = std::stoi(request.path.substr(5));
        if (hop == chainLength)
            return TFakeResponse::json(R"({"data":"end of chain"})");
        return TFakeResponse::redirect(hop % 2 == 0 ? 302 : 307, "/hop/" + std::to_string(hop + 1));
    });

    // Hops 0 to 13 redirect and hop 14 answers: 14 redirects, 15 requests.
    chainLength = 14;
    EXPECT_EQ(post("/hop/0"), R"({"data":"end of chain"})");
    EXPECT_EQ(m_register.requestCount(), 15U);

    // Now hop 14 redirects too. That is the fifteenth redirect, which is not followed, so the
    // server again sees 15 requests, for hops 0 to 14, and hop 15 is never asked.
    chainLength = 15;
    m_register.clearRequests();
    EXPECT_TRUE(failureOfPost("/hop/0").startsWith(TRequestFailure::describe(TCause::TooManyRedirects)));
    EXPECT_EQ(m_register.requestCount(), 15U);
}

TEST_F(THttpClientTest, FailsWithTheStatusLineOfAnErrorAnswer) {
    struct TCase {
        const char* path;
        TFakeResponse response;
        QString message;
    };
    TFakeResponse notFound = TFakeResponse::json(R"({"error":"no such page"})");
    notFound.status = 404;
    TFakeResponse serverError;
    serverError.status = 500;
    serverError.contentType = "text/html; charset=utf-8";
    serverError.body = "<html><body><h1>Internal Server Error</h1><p>stack trace</p></body></html>";
    // A redirect status without a Location header leaves nowhere to go and is reported by its
    // status line like an error answer.
    TFakeResponse redirectWithoutAddress = TFakeResponse::json("{}");
    redirectWithoutAddress.status = 302;
    const TCase cases[] = {
        {"/missing", notFound, QStringLiteral("HTTP/1.1 404 Not Found")},
        {"/broken", serverError, QStringLiteral("HTTP/1.1 500 Internal Server Error")},
        {"/nowhere", redirectWithoutAddress, QStringLiteral("HTTP/1.1 302 Found")},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        m_register.handle(testCase.path, [response = testCase.response](const TRecordedRequest&) { return response; });
        // Compared as a whole: neither the JSON nor the HTML of the error answer may find its way
        // into the message.
        EXPECT_EQ(failureOfPost(testCase.path), testCase.message);
    }
}

TEST_F(THttpClientTest, KeepsTheLastCharsetForLaterContentTypesWithoutOne) {
    struct TStep {
        QByteArray given;
        std::string sent;
    };
    // The steps build on each other and cannot be reordered. Step 3 gives plain application/json
    // but sends charset=UTF-8, remembered from step 2; step 5 sends windows-1251, remembered from
    // step 4. Before any charset was given, step 1 goes out unchanged.
    const TStep steps[] = {
        {bytes(RegisterHeaders::ContentTypeJson), "application/json"},
        {bytes(RegisterHeaders::ContentTypeJsonUtf8), "application/json; charset=UTF-8"},
        {bytes(RegisterHeaders::ContentTypeJson), "application/json; charset=UTF-8"},
        {"application/json; charset=windows-1251", "application/json; charset=windows-1251"},
        {bytes(RegisterHeaders::ContentTypeJson), "application/json; charset=windows-1251"},
    };
    m_register.handlePattern(".*", answering("{}"));
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.given.toStdString());
        post("/api/sro/list", listRequestBody(1, TListPageSize::Sros), step.given);
        EXPECT_EQ(lastRequest().header("Content-Type"), step.sent);
    }
}

// The body's bytes and the Content-Type come through as the server sent them,
// so the answer decodes by its own charset (the decoding rules themselves are
// ResponseDecodingTest's); an answer handed over stays whole while the client
// takes the next one.
TEST_F(THttpClientTest, HandsOverTheAnswerAsItCame) {
    struct TCase {
        const char* contentType;
        std::string body;
        QString text;
    };
    // The literals break off before "1" so that the hex escape in front of it does not take the
    // digit in as part of its own number.
    const TCase cases[] = {
        {"application/json; charset=utf-8", "\xef\xbb\xbf{\"name\":\"\xd0\x9e\xd0\x9e\xd0\x9e \xe2\x84\x96" "1\"}",
         QStringLiteral("{\"name\":\"ООО №1\"}")},
        {"application/json; charset=windows-1251", "{\"name\":\"\xce\xce\xce \xb9" "1 \xa8\xe6\"}",
         QStringLiteral("{\"name\":\"ООО №1 Ёж\"}")},
        {"application/json; charset=x-unknown", "\xce\xd0\xff", QString(QChar(0xCE)) + QChar(0xD0) + QChar(0xFF)},
        {"application/json", "\xd0\x9e", QString(QChar(0xD0)) + QChar(0x9E)},
    };
    const QString address = m_register.baseUrl() + QStringLiteral("/api/member/1/info");
    // Both start out empty, so the comparison in the first round holds trivially; from the second
    // round on they carry the answer before the current one.
    TRegisterResponse previous;
    std::string previousBody;
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.contentType);
        m_register.handle("/api/member/1/info", answering(testCase.body, testCase.contentType));
        const TRegisterResponse response =
            m_client.tryAcquire()->post(address, memberInfoRequestBody(), bytes(RegisterHeaders::ContentTypeJson));
        EXPECT_EQ(response.body.toStdString(), testCase.body);
        EXPECT_EQ(response.contentType, QByteArray(testCase.contentType));
        EXPECT_EQ(response.text(), testCase.text);
        // Made after the new answer has arrived: a body that merely pointed into a buffer the
        // client uses again would hold the new bytes by now.
        EXPECT_EQ(previous.body.toStdString(), previousBody);
        previous = response;
        previousBody = testCase.body;
    }
}

// Reading the CA file for every fresh connection costs every request the
// parsing of all its certificates (tens of milliseconds for a system's
// bundle); the client reads it once.
TEST_F(THttpClientTest, ReadsTheCaFileOnceForTheClientsLife) {
    QTemporaryDir folder;
    // A copy, so that the test can delete it without taking the register's own CA file away from
    // others.
    const QString caFile = folder.filePath(QStringLiteral("ca.pem"));
    ASSERT_TRUE(QFile::copy(m_register.caFile(), caFile));
    THttpClientSettings settings = settingsFor(m_register);
    settings.caFile = caFile;
    THttpClient client(settings);
    m_register.handle("/api/member/1/info", answering("{}"));
    const QString address = m_register.baseUrl() + QStringLiteral("/api/member/1/info");

    EXPECT_EQ(postTo(client, address), QStringLiteral("{}"));
    // From here on a client that went back to the file would find nothing and could not verify the
    // register.
    ASSERT_TRUE(QFile::remove(caFile));
    EXPECT_EQ(failureOf([&] { postTo(client, address); }), QString());
    // Two handshakes show that the second post opened a new connection and verified the
    // certificate again. Over a connection left open it would have succeeded without needing any
    // roots.
    EXPECT_EQ(m_register.handshakeCount(), 2);
}

// Against a server that would keep the connection open for the next request.
TEST(THttpClientConnectionTest, OpensAFreshConnectionForEveryPost) {
    TKeepAliveServer server;
    constexpr int kPosts = 3;
    {
        // The inner scope ends the client before the server's counters are read.
        THttpClientSettings settings;
        settings.caFile = server.caFile();
        settings.stallTimeoutSeconds = 5;
        THttpClient client(settings);
        for (int index = 0; index < kPosts; ++index)
            EXPECT_EQ(postTo(client, server.baseUrl() + QStringLiteral("/api/member/1/info")), QStringLiteral("{}"));
    }
    // Three posts make three connections. The first has no earlier TLS session to offer and the
    // other two resume one, hence two resumed sessions.
    EXPECT_EQ(server.requestCount(), kPosts);
    EXPECT_EQ(server.connectionCount(), kPosts);
    // Only a handle kept for the client's life can offer the earlier session.
    EXPECT_EQ(server.resumedSessionCount(), kPosts - 1);
}

TEST_F(THttpClientTest, FailsWhenTheServerStallsLongerThanAllowed) {
    std::atomic<bool> released{false};
    m_register.handle("/slow", [&](const TRecordedRequest&) {
        // Holds the answer for at most 100 * 50 ms = 5 s, well past the stall limit of 1 s, and
        // looks at the flag between naps so that it can leave early.
        for (int waited = 0; waited < 100 && !released; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return TFakeResponse::json("{}");
    });
    THttpClientSettings settings = settingsFor(m_register);
    settings.stallTimeoutSeconds = 1;
    THttpClient client(settings);

    const QString message = failureOf([&] { postTo(client, m_register.baseUrl() + QStringLiteral("/slow")); });
    // Lets the handler go as soon as the client has given up, so the server's thread does not sit
    // out the rest of the 5 s.
    released = true;
    EXPECT_TRUE(message.startsWith(TRequestFailure::describe(TCause::TimedOut))) << message.toStdString();
}

// Data trickling in keeps the stall time-out from firing; the total deadline
// still ends the request.
TEST(THttpClientDeadlineTest, EndsARequestThatTakesLongerThanTheTotalDeadline) {
    // The answer is well-formed, with 100 bytes announced and 100 spaces sent; its slow pace is
    // all that is wrong with it.
    TMisbehavingServer trickling("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n" +
                                     std::string(100, ' '),
                                 TConnectionEnd::Close, TAnswerPace::Trickle);
    THttpClientSettings settings;
    settings.caFile = TTestCertificates::shared().caFile();
    // The stall limit is shorter than the total one on purpose: were the trickle counted as a
    // stall, the request would end after about 1 s and not at the deadline of 3 s. Both are
    // reported as TimedOut.
    settings.stallTimeoutSeconds = 1;
    settings.totalTimeoutSeconds = 3;
    THttpClient client(settings);

    // A steady clock, so that a change of the system time during the test does not distort the
    // measured span.
    const auto started = std::chrono::steady_clock::now();
    const QString message = failureOf([&] { postTo(client, trickling.baseUrl() + QStringLiteral("/api/sro/list")); });
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(message.startsWith(TRequestFailure::describe(TCause::TimedOut))) << message.toStdString();
    // The answer would take over 20 s at its pace.
    EXPECT_LT(took, std::chrono::seconds(15));
}

TEST_F(THttpClientTest, RefusesAnswersLargerThanTheLimit) {
    THttpClientSettings settings = settingsFor(m_register);
    settings.maxResponseBytes = 1000;
    THttpClient client(settings);
    const auto failureForSize = [&](std::size_t size) {
        m_register.handle("/big", answering(std::string(size, 'x'), "text/plain"));
        return failureOf([&] { postTo(client, m_register.baseUrl() + QStringLiteral("/big")); });
    };
    // The limit is inclusive: a body of exactly 1000 bytes is accepted and one byte more is
    // refused, with the limit named in the message.
    EXPECT_EQ(failureForSize(1000), QString());
    const QString tooLarge = failureForSize(1001);
    EXPECT_EQ(tooLarge, TRequestFailure::describe(TCause::AnswerTooLarge) + QStringLiteral(" (больше 1000 байт)"));
}

// What came back was not an answer an HTTP server gives: each is named by
// what it is, though libcurl gives some of them one code, and only what may
// pass is asked again.
TEST(THttpClientAnswerTest, NamesWhatCameInsteadOfAnAnswer) {
    struct TCase {
        const char* name;
        std::string answer;
        TCause cause;
        TRequestFailure::TKind kind;
    };
    // About 400 KB of headers in lines of roughly 1 KB each, so it is their sum that is refused.
    // The case with one line of 300 KB tests the length of a single line.
    std::string manyHeaders = "HTTP/1.1 200 OK\r\n";
    for (int line = 0; line < 400; ++line)
        manyHeaders += "X-Line-" + std::to_string(line) + ": " + std::string(1000, 'h') + "\r\n";
    // An answer that is not HTTP or that never comes may be a passing trouble of the server and
    // counts as Transient. Oversized headers would come back the same on the next try and count as
    // Final.
    const TCase cases[] = {
        {"NoStatusLine", "Service temporarily overloaded\r\n\r\n", TCause::NotHttp, TRequestFailure::TKind::Transient},
        {"StatusThatIsNoNumber", "HTTP/1.1 2xx OK\r\nContent-Length: 2\r\n\r\n{}", TCause::NotHttp,
         TRequestFailure::TKind::Transient},
        {"HeaderLineOf300KB",
         "HTTP/1.1 200 OK\r\nX-Padding: " + std::string(300 * 1024, 'p') + "\r\nContent-Length: 2\r\n\r\n{}",
         TCause::HeaderTooLong, TRequestFailure::TKind::Final},
        {"HeadersOf400KB", manyHeaders + "Content-Length: 2\r\n\r\n{}", TCause::HeaderTooLong,
         TRequestFailure::TKind::Final},
        {"Nothing", "", TCause::ConnectionBroken, TRequestFailure::TKind::Transient},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        TMisbehavingServer server(testCase.answer, TConnectionEnd::Close);
        THttpClientSettings settings;
        settings.caFile = TTestCertificates::shared().caFile();
        settings.stallTimeoutSeconds = 5;
        THttpClient client(settings);

        const std::optional<TRequestFailure> failure =
            requestFailureOf([&] { postTo(client, server.baseUrl() + QStringLiteral("/api/sro/list")); });
        // Ends the test when the request unexpectedly succeeded, as the optional is read below.
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->cause(), testCase.cause) << failure->message().toStdString();
        EXPECT_EQ(failure->kind(), testCase.kind);
        EXPECT_TRUE(failure->message().startsWith(TRequestFailure::describe(testCase.cause)))
            << failure->message().toStdString();
    }
}

TEST(THttpClientTransportTest, FailsToConnectWhereNothingListens) {
    // The address and settings are taken from a register that is then destroyed at the end of the
    // inner scope. Its port was in use a moment ago and has no listener by the time the client
    // connects.
    QString address;
    THttpClientSettings settings;
    {
        TFakeRegister closed;
        address = closed.baseUrl() + QStringLiteral("/api/sro/list");
        settings = settingsFor(closed);
    }
    THttpClient client(settings);
    const QString message = failureOf([&] { postTo(client, address); });
    // The opening bracket after the description shows that a detail about the failed connection
    // follows the general text.
    EXPECT_TRUE(message.startsWith(TRequestFailure::describe(TCause::NoConnection) + QStringLiteral(" (")))
        << message.toStdString();
}

// One server set-up together with the cause the client must name for refusing it.
struct TTlsCase {
    const char* name;
    TFakeRegisterOptions options;
    TCause cause;
};

// GoogleTest finds this function by the argument's type and prints the name; without it a failing
// case would be shown as raw bytes.
void PrintTo(const TTlsCase& testCase, std::ostream* stream) { *stream << testCase.name; }

class THttpClientTlsTest : public testing::TestWithParam<TTlsCase> {};

// A refusal in the handshake (an alert, a certificate) will not pass by
// asking again: it is final.
TEST_P(THttpClientTlsTest, RefusesTheServer) {
    // Built in the test's body and not in the fixture, as its certificate and TLS versions come
    // from the parameter.
    TFakeRegister server(GetParam().options);
    // With an answer ready for every path, a failure cannot be put down to a missing handler.
    server.handlePattern(".*", answering("{}"));
    THttpClient client(settingsFor(server));

    const std::optional<TRequestFailure> failure =
        requestFailureOf([&] { postTo(client, server.baseUrl() + QStringLiteral("/api/sro/list")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause(), GetParam().cause);
    EXPECT_TRUE(failure->message().startsWith(TRequestFailure::describe(GetParam().cause) + QStringLiteral(" (")))
        << failure->message().toStdString();
    EXPECT_EQ(failure->kind(), TRequestFailure::TKind::Final);
    // No request arrived, so the body was not sent to a server that had not been accepted, and the
    // single handshake shows that the client did not try again by itself.
    EXPECT_EQ(server.requestCount(), 0U);
    EXPECT_EQ(server.handshakeCount(), 1);
}

// In the first two cases the TLS versions are acceptable and the certificate is the one thing to
// refuse; in the third it is the other way round. The names become part of the test names, where
// GoogleTest takes letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Certificates, THttpClientTlsTest,
    testing::Values(TTlsCase{"UntrustedCertificate",
                             {TServerCertificate::UnknownCa, TTlsVersions::Tls12AndLater},
                             TCause::CertificateRefused},
                    TTlsCase{"OtherHostName",
                             {TServerCertificate::OtherHost, TTlsVersions::Tls12AndLater},
                             TCause::CertificateRefused},
                    TTlsCase{"Tls13Only", {TServerCertificate::Trusted, TTlsVersions::Tls13Only}, TCause::TlsRefused}),
    [](const testing::TestParamInfo<TTlsCase>& info) { return std::string(info.param.name); });

// A server that resets or closes the connection in the middle of the
// handshake, before any alert, is one that may answer later.
class THttpClientHandshakeTest : public testing::TestWithParam<TConnectionEnd> {};

TEST_P(THttpClientHandshakeTest, AHandshakeCutOffMayPass) {
    // The answer is empty because the connection ends before one could be sent.
    TMisbehavingServer server({}, GetParam());
    THttpClientSettings settings;
    settings.caFile = TTestCertificates::shared().caFile();
    settings.stallTimeoutSeconds = 5;
    THttpClient client(settings);

    const std::optional<TRequestFailure> failure =
        requestFailureOf([&] { postTo(client, server.baseUrl() + QStringLiteral("/api/sro/list")); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause(), TCause::ConnectionBroken) << failure->message().toStdString();
    EXPECT_EQ(failure->kind(), TRequestFailure::TKind::Transient);
    // One is counted although the handshake was never completed, and a second try by the client
    // itself would have made it two.
    EXPECT_EQ(server.requestCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, THttpClientHandshakeTest,
                         testing::Values(TConnectionEnd::ResetInHandshake, TConnectionEnd::CloseInHandshake),
                         [](const testing::TestParamInfo<TConnectionEnd>& info) {
                             // Tells just two values apart; a further value in the list above
                             // would also be named "Close", and GoogleTest does not accept two
                             // tests of one name.
                             return std::string(info.param == TConnectionEnd::ResetInHandshake ? "Reset" : "Close");
                         });

// The flag set while the answer is held back: the request ends at once,
// cancelled, although the server would not answer for 20 s. Unset, the next
// request of the same lease goes through.
TEST_F(THttpClientTest, ACancelFlagCutsTheRequestInFlight) {
    // Declared before the lease, which is given the flag's address, so the flag outlives it.
    std::atomic<bool> cancel{false};
    std::atomic<bool> released{false};
    std::chrono::steady_clock::time_point cancelledAt;
    m_register.handle("/held", [&](const TRecordedRequest&) {
        // Written before the atomic flag is set. The client ends the request after it has seen the
        // flag, so the test's thread reads this plain value once the server's thread is done
        // writing it.
        cancelledAt = std::chrono::steady_clock::now();
        cancel = true;
        for (int waited = 0; waited < 400 && !released; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return TFakeResponse::json("{}");
    });
    m_register.handle("/api/member/1/info", answering("{}"));
    const auto lease = m_client.tryAcquire();
    lease->cancelWhen(&cancel);

    const std::optional<TRequestFailure> failure = requestFailureOf([&] {
        lease->post(m_register.baseUrl() + QStringLiteral("/held"), memberInfoRequestBody(),
                    bytes(RegisterHeaders::ContentTypeJson));
    });
    // Measured from the moment the flag was set, not from the start of the request. The bound of 1
    // s lies well under the stall time-out of 5 s, so it is the flag and not the time-out that
    // ended the request.
    const auto took = std::chrono::steady_clock::now() - cancelledAt;
    released = true;
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), TRequestFailure::TKind::Cancelled);
    EXPECT_LT(took, std::chrono::seconds(1));

    // The lease goes on watching the flag, so it has to be cleared before the next post.
    cancel = false;
    EXPECT_EQ(lease->post(m_register.baseUrl() + QStringLiteral("/api/member/1/info"), memberInfoRequestBody(),
                          bytes(RegisterHeaders::ContentTypeJson))
                  .text(),
              QStringLiteral("{}"));
}

// What a set of roots holds, seen from the register's certificate: the CA that signed it, some
// other CA, or text that yields no certificate.
enum class TRoots { TestCa, OtherCa, Unreadable };

// There is no default branch, so a compiler can warn when an enumerator is added and not handled.
// Unreadable leaves the switch and reaches the return below it.
QByteArray rootsPem(TRoots roots) {
    switch (roots) {
    case TRoots::TestCa:
        return pemText(TTestCertificates::shared().caFile());
    case TRoots::OtherCa:
        return pemText(TTestCertificates::shared().unknownCaFile());
    case TRoots::Unreadable:
        break;
    }
    return unreadablePem();
}

// The Windows programs trust their embedded bundle first and the system's store
// only where the bundle does not verify the register; the store stands in here
// as PEM roots, since libcurl reads Windows' store on Windows only.
struct TTrustCase {
    // The text shown for the case and used in its test name.
    const char* name;
    TRoots bundle;
    TRoots store;
    bool succeeds;
    // Handshakes the register sees for one request and for two on one client;
    // none where the second try fails before it connects, and the server may
    // or may not count the connection it then drops.
    std::optional<int> handshakes;
    // For a client that had to turn to the store this is 3 and not 4: a refused and a second
    // handshake for the first request, then a single one for the next.
    std::optional<int> handshakesForTwo;
    // Roots read for a hundred requests: the bundle, and the store once the
    // bundle did not verify.
    int rootReadings;
};

void PrintTo(const TTrustCase& testCase, std::ostream* stream) { *stream << testCase.name; }

class THttpClientTrustOrderTest : public testing::TestWithParam<TTrustCase> {
protected:
    // Every path has an answer, so whether a post fails depends on the certificate check.
    THttpClientTrustOrderTest() { m_register.handlePattern(".*", answering("{}")); }

    THttpClientSettings settings() const {
        THttpClientSettings settings;
        settings.rootBundle = rootsPem(GetParam().bundle);
        settings.fallbackRootsForTests = rootsPem(GetParam().store);
        settings.connectTimeoutSeconds = 5;
        settings.stallTimeoutSeconds = 5;
        return settings;
    }

    // Takes the client as an argument because each test builds its own, and what one client
    // remembers between posts is the very thing being tested.
    QString failureOfPost(THttpClient& client) {
        return failureOf([&] { postTo(client, m_register.baseUrl() + QStringLiteral("/api/sro/list")); });
    }

    TFakeRegister m_register;
};

TEST_P(THttpClientTrustOrderTest, TrustsTheBundleFirstAndTheStoreAfterIt) {
    THttpClient client(settings());
    const QString message = failureOfPost(client);
    if (GetParam().succeeds) {
        EXPECT_EQ(message, QString());
    } else {
        EXPECT_TRUE(message.startsWith(TRequestFailure::describe(TCause::CertificateRefused))) << message.toStdString();
    }
    // A case without a number makes no claim about the handshakes, and the comparison is left out.
    if (GetParam().handshakes)
        EXPECT_EQ(m_register.handshakeCount(), *GetParam().handshakes);
}

// Each connection's TLS context gets the client's store: a hundred requests
// read the roots no more often than one does.
TEST_P(THttpClientTrustOrderTest, ReadsTheRootsOnceForTheClientsLife) {
    // Counted by a callback that refers to this variable, so it is declared before the client that
    // holds the callback.
    int readings = 0;
    THttpClientSettings counted = settings();
    counted.rootsReadForTests = [&readings] { ++readings; };
    THttpClient client(counted);
    const QString first = failureOfPost(client);
    // Together with the first post this makes a hundred. The loop stops at the first result that
    // differs, rather than reporting the same trouble up to 99 times.
    for (int request = 1; request < 100; ++request)
        ASSERT_EQ(failureOfPost(client), first) << "request " << request;
    EXPECT_EQ(readings, GetParam().rootReadings);
}

// Once the store was needed it stays: no later POST pays for a refused
// handshake first.
TEST_P(THttpClientTrustOrderTest, KeepsWhatVerifiedForLaterRequests) {
    THttpClient client(settings());
    const QString first = failureOfPost(client);
    const QString second = failureOfPost(client);
    // What the client learned in the first post may change the number of handshakes but not the
    // outcome: a refusal stays the same refusal.
    EXPECT_EQ(second, first);
    if (GetParam().handshakesForTwo)
        EXPECT_EQ(m_register.handshakeCount(), *GetParam().handshakesForTwo);
}

// The numbers in a row are the handshakes for one request, those for two, and the readings of
// roots. With 1, 2, 1 the bundle verifies each time and the store is left alone; with 2, 3, 2 the
// bundle is refused once and the store is used from then on.
INSTANTIATE_TEST_SUITE_P(
    Roots, THttpClientTrustOrderTest,
    testing::Values(
        // An unreadable store never spoils a bundle that verifies: it is not even read.
        TTrustCase{"BundleVerifies", TRoots::TestCa, TRoots::Unreadable, true, 1, 2, 1},
        // A company's own root, or one Windows has not downloaded into the bundle's place.
        TTrustCase{"StoreHoldsTheRoot", TRoots::OtherCa, TRoots::TestCa, true, 2, 3, 2},
        TTrustCase{"NeitherHoldsTheRoot", TRoots::OtherCa, TRoots::OtherCa, false, 2, 3, 2},
        // An unreadable store entry is skipped: the second try has the bundle
        // alone, and is refused as the first was.
        TTrustCase{"BundleFailsAndStoreUnreadable", TRoots::OtherCa, TRoots::Unreadable, false, 2, 3, 2}),
    [](const testing::TestParamInfo<TTrustCase>& info) { return std::string(info.param.name); });

// A plain HTTP listener that notes every request reaching it: a proxy (a
// proxied HTTPS request arrives as CONNECT), or an http address no request
// may reach.
class TProxyTrap {
public:
    // No route is installed, so whatever arrives is answered with an error and then counted by the
    // logger. The port is bound before the thread starts, which makes it known to address() by the
    // time the constructor returns.
    TProxyTrap() {
        m_server.set_logger([this](const httplib::Request&, const httplib::Response&) { ++m_requests; });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // listen_after_bind() blocks for as long as the server runs and therefore needs a thread
        // of its own.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() does nothing before the accept loop runs.
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The order matters: stop() makes the accept loop return, and join() waits for that. Joining
    // first would wait forever, and destroying a thread that was not joined would end the program.
    ~TProxyTrap() {
        m_server.stop();
        m_thread.join();
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    int requests() const { return m_requests.load(); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    // Atomic because the server's threads count up while the test's thread reads.
    std::atomic<int> m_requests{0};
};

// Sets environment variables for the scope of a test and restores them.
class TScopedEnvironment {
public:
    // The old value is noted before the change; the other way round, the destructor would restore
    // the new one.
    void set(const char* name, const QByteArray& value) {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name) {
        remember(name);
        qunsetenv(name);
    }
    // Goes backwards so that a variable changed twice ends with its oldest value. On Windows,
    // where case does not matter in these names, https_proxy and HTTPS_PROXY are one variable: the
    // second entry holds the proxy address, the first the original value, and the first is put
    // back last.
    ~TScopedEnvironment() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->wasSet)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

private:
    // wasSet tells a variable that was empty from one that did not exist, as qgetenv() returns an
    // empty array for both. The name is kept as a pointer, so callers must pass text that outlives
    // this object, such as a literal.
    struct TSaved {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    void remember(const char* name) { m_saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)}); }
    std::vector<TSaved> m_saved;
};

TEST_F(THttpClientTest, IgnoresProxiesNamedInTheEnvironment) {
    TProxyTrap proxy;
    TScopedEnvironment environment;
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"})
        environment.set(name, QByteArray::fromStdString(proxy.address()));
    // An exemption for the local address in either variable would keep the plain handle away from
    // the trap, and the test would then prove nothing.
    environment.unset("no_proxy");
    environment.unset("NO_PROXY");
    m_register.handlePattern(".*", answering("{}"));

    // The trap works: a libcurl handle left to its defaults goes through it.
    {
        // The deleter frees the handle even when one of the assertions below leaves the test
        // early.
        const std::unique_ptr<CURL, void (*)(CURL*)> plain(curl_easy_init(), curl_easy_cleanup);
        const std::string url = m_register.baseUrl().toStdString() + "/api/sro/list";
        const std::string caFile = m_register.caFile().toStdString();
        ASSERT_EQ(curl_easy_setopt(plain.get(), CURLOPT_URL, url.c_str()), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(plain.get(), CURLOPT_CAINFO, caFile.c_str()), CURLE_OK);
        // The L matters: curl_easy_setopt() takes its value through variable arguments and reads a
        // long for this option.
        ASSERT_EQ(curl_easy_setopt(plain.get(), CURLOPT_TIMEOUT, 10L), CURLE_OK);
        ASSERT_EQ(curl_easy_setopt(plain.get(), CURLOPT_NOSIGNAL, 1L), CURLE_OK);
        EXPECT_NE(curl_easy_perform(plain.get()), CURLE_OK);
        // The trap counts once its answer is out, which may be after libcurl returned.
        for (int waited = 0; waited < 1000 && proxy.requests() == 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Asserted, not just expected: if the trap had not caught the plain handle, a count that
        // stays the same would say nothing about the client.
        ASSERT_EQ(proxy.requests(), 1);
    }

    // Through the trap the request would fail: it answers CONNECT with an error.
    EXPECT_EQ(post("/api/sro/list"), QStringLiteral("{}"));
    // The plain handle's request ended at the trap, so the one that reached the register is the
    // client's.
    EXPECT_EQ(m_register.requestCount(), 1U);
    EXPECT_EQ(proxy.requests(), 1);
}

// An https address that sends the request on to an http one: following it
// would send the body and the cookie in clear. The request fails for good and
// nothing reaches the http address; a redirect that stays on https is
// followed as ever.
TEST_F(THttpClientTest, RefusesARedirectFromHttpsToHttp) {
    TProxyTrap plain;
    m_register.handle("/target", answering(R"({"data":"moved here"})"));
    // The second address is the first with its scheme in capitals: substr(4) drops "http" and
    // "HTTP" takes its place. Schemes are compared without regard to case, so a check for
    // lower-case "http:" alone would let this one through.
    for (const std::string& location : {plain.address() + "/target", "HTTP" + plain.address().substr(4) + "/target"}) {
        SCOPED_TRACE(location);
        // Status 307 keeps the method and the body, so following it would have carried both to the
        // plain address.
        m_register.handle("/start", [&](const TRecordedRequest&) { return TFakeResponse::redirect(307, location); });

        const std::optional<TRequestFailure> failure = requestFailureOf([&] { post("/start"); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->cause(), TCause::DowngradeRefused) << failure->message().toStdString();
        EXPECT_EQ(failure->kind(), TRequestFailure::TKind::Final);
        // The refused address stands in brackets at the end of the message, spelled as the server
        // sent it.
        EXPECT_TRUE(failure->message().endsWith(QStringLiteral(" (") + QString::fromStdString(location) + ')'))
            << failure->message().toStdString();
    }
    // A relative address keeps the scheme of the request it answers, so this redirect stays on
    // https and is followed by the same client that refused the others.
    m_register.handle("/start", [&](const TRecordedRequest&) { return TFakeResponse::redirect(302, "/target"); });
    EXPECT_EQ(post("/start"), R"({"data":"moved here"})");
    EXPECT_EQ(plain.requests(), 0);
}

// Uses default settings, as no request is made. A second tryAcquire() gives null at once instead
// of waiting, whether it comes from the thread that holds the lease or from another.
TEST(THttpClientLeaseTest, OneLeaseAtATime) {
    THttpClient client;
    EXPECT_FALSE(client.isLeased());
    auto first = client.tryAcquire();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(client.isLeased());
    EXPECT_EQ(client.tryAcquire(), nullptr);

    // Starts as true so that the check for false also shows that the thread ran and stored its
    // result; join() makes that result visible here.
    bool otherThreadGotOne = true;
    std::thread([&] { otherThreadGotOne = client.tryAcquire() != nullptr; }).join();
    EXPECT_FALSE(otherThreadGotOne);

    first.reset();
    EXPECT_FALSE(client.isLeased());
    // The lease taken in this thread is a temporary and ends with the expression, which is why the
    // client can be leased once more below.
    std::thread([&] { otherThreadGotOne = client.tryAcquire() != nullptr; }).join();
    EXPECT_TRUE(otherThreadGotOne);
    EXPECT_NE(client.tryAcquire(), nullptr);
}

// A worker may still hold its lease when the window that made the client is
// gone: the lease keeps the client's state, cookies included.
TEST_F(THttpClientTest, ALeaseOutlivesItsClient) {
    m_register.handle("/login", [](const TRecordedRequest&) {
        TFakeResponse response = TFakeResponse::json("{}");
        response.headers = {{"Set-Cookie", "session=abc123; Path=/"}};
        return response;
    });
    m_register.handle("/api/sro/list", answering(R"({"data":null})"));
    // Declared outside the block in which the client lives, so it is still held when the client
    // has been destroyed.
    std::unique_ptr<THttpClient::TLease> lease;
    {
        THttpClient client(settingsFor(m_register));
        lease = client.tryAcquire();
        lease->post(m_register.baseUrl() + QStringLiteral("/login"), memberInfoRequestBody(),
                    bytes(RegisterHeaders::ContentTypeJson));
    }
    // Needs the CA file, the time-outs and the stored cookie of a client that no longer exists.
    // The cookie set at /login must come back with this request.
    const TRegisterResponse response = lease->post(m_register.baseUrl() + QStringLiteral("/api/sro/list"),
                                                   memberInfoRequestBody(), bytes(RegisterHeaders::ContentTypeJson));
    EXPECT_EQ(response.text(), QStringLiteral(R"({"data":null})"));
    EXPECT_EQ(lastRequest().header("Cookie"), "session=abc123");
}

} // namespace
