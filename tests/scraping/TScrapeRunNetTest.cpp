/*
 * Sends a whole run through the real HTTP client to a local HTTPS fake of the register, then
 * checks both ends: the requests the fake recorded and the bytes of the results file.
 * TLoopbackRunTest supplies the fake, the run and its reports. The requests are checked by
 * position, so the test also fixes their order: a list page, then its members, then the next page.
 */
#include "support/QtPrinters.h"
#include "support/TCurlGlobal.h"
#include "support/TLoopbackRunTest.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// At namespace scope, so it is built before the tests start and lives until the program exits.
const TCurlGlobal curlGlobal;

using TScrapeRunNetTest = TLoopbackRunTest;

// The run over the real client against the HTTPS fake: what the register sees
// and what lands in the file.
TEST_F(TScrapeRunNetTest, CollectsA45MemberListOverHttps) {
    fake.addSro({78, "Ассоциация \"СРО Строители\""});
    for (int number = 1; number <= 45; ++number) {
        TFakeMember member;
        member.id = 1000 + number;
        member.shortDescription = "ООО &laquo;Вектор-" + std::to_string(number) + "&raquo;";
        member.statusTitle = "Является членом";
        member.inn = "7700" + std::to_string(number);
        member.registrationDate = "2012-05-17 00:00:00";
        member.phones = "+7 (812) 555-00-" + std::to_string(number);
        member.locality = "Санкт-Петербург";
        member.director = "Петров П. П.";
        fake.addMember(78, member);
    }
    const TRunOutcome outcome = run({fake.baseUrl() + "/sro/78/member/list"});

    const std::vector<TRecordedRequest> requests = fake.requests();
    // At 20 members a page, 45 members take 3 list requests (20, 20 and 5), plus one info request
    // each.
    ASSERT_EQ(requests.size(), 3u + 45u);
    EXPECT_EQ(requests[0].path, "/api/sro/78/member/list");
    EXPECT_EQ(requests[0].body, R"({"filters":{},"page":1,"pageCount":"20","sortBy":{}})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].path, "/api/member/1001/info");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json; charset=UTF-8");
    // Index 0 is page 1 and indexes 1 to 20 are its members, so page 2 comes at 21.
    EXPECT_EQ(requests[21].path, "/api/sro/78/member/list");
    // Request 0 went to the same address with plain "application/json"; the member requests in
    // between changed the header.
    EXPECT_EQ(requests[21].header("Content-Type"), "application/json; charset=UTF-8") << "the charset sticks";
    for (const TRecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.version, "HTTP/1.0");
        EXPECT_EQ(request.header("User-Agent"),
                  "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:105.0) Gecko/20100101 Firefox/105.0");
    }
    EXPECT_TRUE(reports.withPrefix("organisations:").contains("45/45"));
    EXPECT_TRUE(reports.logLines().filter("Ошибка").isEmpty()) << reports.logLines().join('\n').toStdString();

    EXPECT_EQ(opened, QStringList{outcome.tablePath});
    QFile file(results);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    // The header, 45 rows and the empty piece after the last line end. Asserted, since rows[1] is
    // read next.
    ASSERT_EQ(rows.size(), 1 + 45 + 1);
    // "ООО «Вектор-1»" with the quote entities cleaned into apostrophes, in Windows-1251.
    EXPECT_TRUE(rows[1].startsWith("\"\xCE\xCE\xCE '\xC2\xE5\xEA\xF2\xEE\xF0-1'\";")) << rows[1].toStdString();
    // The split at "\n" leaves the "\r". The link, the last column, is the member's page, not the
    // API address that was requested.
    EXPECT_TRUE(rows[1].endsWith(("\"" + fake.baseUrl() + "/member/1001\"\r").toUtf8()));
}

}  // namespace
