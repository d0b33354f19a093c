// The fake register's built-in model, as the run and window tests and the
// benchmarks rely on it, read through the real client.
#include "platform/TFailure.h"
#include "register/RegisterApi.h"
#include "register/THttpClient.h"
#include "support/TFakeRegister.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

// SRO 7 holds 45 members with the ids 1000 to 1044 and SRO 9 holds none; the numbers expected in
// the tests follow from this. At 20 members a page, 45 make two full pages and a third of 5.
class TFakeRegisterTest : public testing::Test {
protected:
    void SetUp() override {
        m_register.addSro({7, "СРО Семь"});
        for (long long index = 0; index < 45; ++index) {
            TFakeMember member;
            member.id = 1000 + index;
            member.shortDescription = "ООО " + std::to_string(index);
            member.statusTitle = "Является членом";
            member.inn = std::to_string(7700000000 + index);
            member.director = "Иванов";
            m_register.addMember(7, member);
        }
        m_register.addSro({9, "СРО Девять"});
    }

    // The temporary lease lives until the end of its statement, so it is given back before the
    // next call asks for one. The client must not be leased at the time, as the result of
    // tryAcquire() is used unchecked. An error status leaves here as a TFailure, before any JSON
    // is parsed.
    nlohmann::json post(const QString& address, const QByteArray& body) {
        const QString text = m_client.tryAcquire()->post(address, body, "application/json").text();
        return nlohmann::json::parse(text.toStdString());
    }

    // Declared before the client, whose settings take the register's CA file while the members are
    // being built.
    TFakeRegister m_register;
    THttpClient m_client{THttpClientSettings{m_register.caFile(), 5, 5}};
};

TEST_F(TFakeRegisterTest, ServesSroListPages) {
    const nlohmann::json page = post(sroListAddress(m_register.baseUrl()), listRequestBody(1, TListPageSize::Sros));
    EXPECT_EQ(page["data"]["count"], 2);
    EXPECT_EQ(page["data"]["countPages"], 1);
    ASSERT_EQ(page["data"]["data"].size(), 2U);
    EXPECT_EQ(page["data"]["data"][0]["id"], 7);
    EXPECT_EQ(page["data"]["data"][1]["id"], 9);
}

TEST_F(TFakeRegisterTest, ServesMemberListPagesOfTwenty) {
    const QString address = m_register.baseUrl() + QStringLiteral("/api/sro/7/member/list");
    // Pages count from 1: page 3 starts after 2 * 20 members, at index 40, hence the id 1040 and
    // the INN 7700000040.
    const nlohmann::json last = post(address, listRequestBody(3, TListPageSize::Members));
    EXPECT_EQ(last["data"]["count"], 45);
    EXPECT_EQ(last["data"]["countPages"], 3);
    ASSERT_EQ(last["data"]["data"].size(), 5U);
    const nlohmann::json& first = last["data"]["data"][0];
    EXPECT_EQ(first["id"], 1040);
    EXPECT_EQ(first["short_description"], "ООО 40");
    EXPECT_EQ(first["member_status"]["title"], "Является членом");
    EXPECT_EQ(first["inn"], "7700000040");

    // A page past the last one is an ordinary answer with an empty list; an error status would
    // have thrown in post().
    EXPECT_EQ(post(address, listRequestBody(4, TListPageSize::Members))["data"]["data"].size(), 0U);
}

TEST_F(TFakeRegisterTest, ServesMemberInfoWithItsSro) {
    const nlohmann::json info = post(memberInfoAddress(m_register.baseUrl(), QStringLiteral("1044")), "{}");
    EXPECT_EQ(info["data"]["director"], "Иванов");
    EXPECT_EQ(info["data"]["sro"]["full_description"], "СРО Семь");
}

TEST_F(TFakeRegisterTest, AnswersMistakesWithErrorStatuses) {
    // Gives an empty string when the request succeeds, so an error that fails to come shows as a
    // mismatch with the expected status line.
    const auto failure = [&](const QString& address, const QByteArray& body) {
        try {
            m_client.tryAcquire()->post(address, body, "application/json");
        } catch (const TFailure& failure) {
            return failure.message();
        }
        return QString();
    };
    EXPECT_EQ(failure(sroListAddress(m_register.baseUrl()), "{}"), QStringLiteral("HTTP/1.1 400 Bad Request"));
    EXPECT_EQ(failure(memberInfoAddress(m_register.baseUrl(), QStringLiteral("5")), "{}"),
              QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(failure(m_register.baseUrl() + QStringLiteral("/api/sro/8/member/list"),
                      listRequestBody(1, TListPageSize::Members)),
              QStringLiteral("HTTP/1.1 404 Not Found"));
}

TEST_F(TFakeRegisterTest, InstalledHandlersComeBeforeTheModel) {
    m_register.handlePattern(R"(/api/member/\d+/info)", [](const TRecordedRequest&) {
        return TFakeResponse::json(R"({"data":{"director":null}})");
    });
    // The pattern above matches member 1001 too; the empty object expected for it below shows that
    // the handler for the exact path is preferred.
    m_register.handle("/api/member/1001/info", [](const TRecordedRequest&) { return TFakeResponse::json("{}"); });

    // The model would answer for member 1000 with the director "Иванов", so a null here comes from
    // the pattern's handler.
    EXPECT_TRUE(
        post(memberInfoAddress(m_register.baseUrl(), QStringLiteral("1000")), "{}")["data"]["director"].is_null());
    EXPECT_EQ(post(memberInfoAddress(m_register.baseUrl(), QStringLiteral("1001")), "{}"), nlohmann::json::object());
    EXPECT_EQ(m_register.requestCount(), 2U);
}

} // namespace
