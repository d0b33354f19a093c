/*
 * Pins the addresses and request bodies sent to the register, character for character. Addresses
 * are built from a base given by the caller, so that a local server can stand in for the real one.
 * The rewriting tests cover the step from a list page that a user pastes to the API address behind
 * it.
 */
#include "register/RegisterApi.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

const QString kBase = QStringLiteral("https://reestr.orvanta.ru");

TEST(RegisterApiTest, BuildsAddressesFromTheBaseUrl) {
    EXPECT_EQ(registerBaseUrl(), kBase);
    EXPECT_EQ(sroListAddress(kBase), "https://reestr.orvanta.ru/api/sro/list");
    EXPECT_EQ(memberInfoAddress(kBase, "12345"), "https://reestr.orvanta.ru/api/member/12345/info");
    EXPECT_EQ(memberPageAddress(kBase, "12345"), "https://reestr.orvanta.ru/member/12345");
    EXPECT_EQ(sroMemberListPageAddress(kBase, "78"), "https://reestr.orvanta.ru/sro/78/member/list");
    EXPECT_EQ(homePageAddress(kBase), "https://reestr.orvanta.ru/");
    // A local register for the tests is just another base.
    EXPECT_EQ(memberInfoAddress("https://127.0.0.1:4433", "7"), "https://127.0.0.1:4433/api/member/7/info");
}

// A member id is one path segment whatever it holds: it cannot lead to
// another address, and its link cannot break a CSV field.
TEST(RegisterApiTest, PercentEncodesTheMemberIdAsOnePathSegment) {
    // Pairs of an id and its expected segment. "." and ".." mean steps in a path when they stand
    // alone, so their dots are encoded, while "a.b" keeps its dot. "%" becomes "%25", so an id is
    // never taken as already encoded, and "Ёж" is encoded by its UTF-8 bytes. An empty id leaves
    // an empty segment.
    const std::pair<QString, QString> cases[] = {
        {"12345", "12345"},       {"-7", "-7"},           {"a/b", "a%2Fb"},   {"x?y=1&z", "x%3Fy%3D1%26z"},
        {"#top", "%23top"},       {"100%", "100%25"},     {"q\"q", "q%22q"},  {"a b", "a%20b"},
        {"..", "%2E%2E"},         {".", "%2E"},           {"a.b", "a.b"},     {"Ёж", "%D0%81%D0%B6"},
        {"", ""},
    };
    for (const auto& [id, segment] : cases) {
        SCOPED_TRACE(id.toStdString());
        // The same segment is expected in both addresses, so the request and the link shown for a
        // member agree.
        EXPECT_EQ(memberInfoAddress(kBase, id), kBase + "/api/member/" + segment + "/info");
        EXPECT_EQ(memberPageAddress(kBase, id), kBase + "/member/" + segment);
    }
}

struct TRewriteCase {
    QString address;
    QString expected;
};

// Lets GoogleTest name a failing row by its address instead of dumping bytes. It is found through
// the type's namespace and must stay in it.
void PrintTo(const TRewriteCase& rewriteCase, std::ostream* out) { *out << rewriteCase.address.toStdString(); }

class TRewriteTest : public testing::TestWithParam<TRewriteCase> {};

TEST_P(TRewriteTest, RewritesMemberListPageAddress) {
    EXPECT_EQ(rewriteMemberListAddress(GetParam().address, kBase), GetParam().expected);
}

// The rows describe a case-sensitive text replacement that puts "/api" before "/sro/" when it
// directly follows the base's host. The scheme is kept, two addresses in one text are both
// changed, and a different host, another letter case or a member page comes back as it was.
INSTANTIATE_TEST_SUITE_P(
    Addresses, TRewriteTest,
    testing::Values(
        TRewriteCase{"https://reestr.orvanta.ru/sro/78/member/list",
                     "https://reestr.orvanta.ru/api/sro/78/member/list"},
        TRewriteCase{"http://reestr.orvanta.ru/sro/78/member/list", "http://reestr.orvanta.ru/api/sro/78/member/list"},
        TRewriteCase{"https://REESTR.orvanta.ru/sro/78/member/list", "https://REESTR.orvanta.ru/sro/78/member/list"},
        TRewriteCase{"https://reestr.orvanta.ru/SRO/78/member/list", "https://reestr.orvanta.ru/SRO/78/member/list"},
        TRewriteCase{"https://reestr.orvanta.ru/member/5", "https://reestr.orvanta.ru/member/5"},
        TRewriteCase{"https://other.example/sro/78/member/list", "https://other.example/sro/78/member/list"},
        TRewriteCase{"reestr.orvanta.ru/sro/1 reestr.orvanta.ru/sro/2",
                     "reestr.orvanta.ru/api/sro/1 reestr.orvanta.ru/api/sro/2"},
        TRewriteCase{"", ""}));

// Bodies are compared as text, so the order of keys counts. The page is a JSON number but
// pageCount is a string, "20" for members and "100" for SROs.
TEST(RegisterApiTest, ComposesRequestBodiesExactly) {
    EXPECT_EQ(listRequestBody(3, TListPageSize::Members), R"({"filters":{},"page":3,"pageCount":"20","sortBy":{}})");
    EXPECT_EQ(listRequestBody(1, TListPageSize::Sros), R"({"filters":{},"page":1,"pageCount":"100","sortBy":{}})");
    EXPECT_EQ(listRequestBody(120, TListPageSize::Members),
              R"({"filters":{},"page":120,"pageCount":"20","sortBy":{}})");
    EXPECT_EQ(memberInfoRequestBody(), "{}");
}

}  // namespace
