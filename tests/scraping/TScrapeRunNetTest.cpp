#include "register/THttpClient.h"
#include "scraping/TRunControl.h"
#include "scraping/TRunReports.h"
#include "scraping/TScrapeRun.h"
#include "support/QtPrinters.h"
#include "support/TCurlGlobal.h"
#include "support/TFakeRegister.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const TCurlGlobal curlGlobal;

class TCountingReports final : public TRunReports {
public:
    QStringList lines;
    QStringList log;
    int lastOrganisation = 0;
    QStringList runStarting() override { return lines; }
    void runEnded() override {}
    void addLogLine(const QString& text) override { log.append(text); }
    void updateProgress(qint32, qint32) override {}
    void updateStagesProgress(qint32 position, qint32) override {
        if (position > 0) {
            lastOrganisation = position;
        }
    }
};

// The run over the real client against the HTTPS fake: what the register sees
// and what lands in the file.
TEST(TScrapeRunNetTest, CollectsA45MemberListOverHttps) {
    TFakeRegister server;
    server.addSro({78, "Ассоциация \"СРО Строители\""});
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
        server.addMember(78, member);
    }
    THttpClientSettings settings;
    settings.caFile = server.caFile();
    THttpClient client(settings);
    std::unique_ptr<THttpClient::TLease> lease = client.tryAcquire();
    ASSERT_TRUE(lease);

    QTemporaryDir directory;
    TCountingReports reports;
    reports.lines = {server.baseUrl() + "/sro/78/member/list"};
    TRunControl control;
    control.setIntervalSeconds(0);
    TRunEnvironment environment = TRunEnvironment::system(directory.path() + "/", server.baseUrl());
    QString opened;
    environment.openResultsFile = [&](const QString& path) { opened = path; };
    const TRunOutcome outcome = TScrapeRun(*lease, reports, control, environment).execute();

    const std::vector<TRecordedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3u + 45u);
    EXPECT_EQ(requests[0].path, "/api/sro/78/member/list");
    EXPECT_EQ(requests[0].body, R"({"filters":{},"page":1,"pageCount":"20","sortBy":{}})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[1].path, "/api/member/1001/info");
    EXPECT_EQ(requests[1].header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(requests[21].path, "/api/sro/78/member/list");
    EXPECT_EQ(requests[21].header("Content-Type"), "application/json; charset=UTF-8") << "the charset sticks";
    for (const TRecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.version, "HTTP/1.0");
        EXPECT_EQ(request.header("User-Agent"),
                  "Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:105.0) Gecko/20100101 Firefox/105.0");
    }
    EXPECT_EQ(reports.lastOrganisation, 45);
    EXPECT_TRUE(reports.log.filter("Ошибка").isEmpty()) << reports.log.join('\n').toStdString();

    EXPECT_EQ(opened, outcome.tablePath);
    QFile results(outcome.resultsPath);
    ASSERT_TRUE(results.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = results.readAll().split('\n');
    ASSERT_EQ(rows.size(), 1 + 45 + 1);
    // "ООО «Вектор-1»" with the quote entities cleaned into apostrophes, in Windows-1251.
    EXPECT_TRUE(rows[1].startsWith("\"\xCE\xCE\xCE '\xC2\xE5\xEA\xF2\xEE\xF0-1'\";")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(("\"" + server.baseUrl() + "/member/1001\"\r").toUtf8()));
}

}  // namespace
