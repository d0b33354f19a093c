// A run in a process of its own, for the test that kills it half-way.
// Arguments: the register's base URL, the CA file to trust, the program folder
// (with its trailing separator) and one address line.
#include "register/THttpClient.h"
#include "scraping/TRunControl.h"
#include "scraping/TRunReports.h"
#include "scraping/TScrapeRun.h"
#include "support/TCurlGlobal.h"

#include <QString>
#include <QStringList>

#include <cstdio>

namespace {

class TSilentReports final : public TRunReports {
public:
    explicit TSilentReports(QString line) : m_line(std::move(line)) {}
    QStringList runStarting() override { return {m_line}; }
    void runEnded() override {}
    void saveLogSoFar(const QString&) override {}
    void addLogLine(const QString&) override {}
    void updateProgress(qint32, qint32) override {}
    void updateStagesProgress(qint32, qint32) override {}

private:
    QString m_line;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <base URL> <CA file> <program folder> <address line>\n", argv[0]);
        return 2;
    }
    const TCurlGlobal curl;
    const QString baseUrl = QString::fromLocal8Bit(argv[1]);
    THttpClientSettings settings;
    settings.caFile = QString::fromLocal8Bit(argv[2]);
    THttpClient client(settings);
    const std::unique_ptr<THttpClient::TLease> lease = client.tryAcquire();
    TSilentReports reports(QString::fromLocal8Bit(argv[4]));
    TRunControl control;
    control.setIntervalSeconds(0);
    TRunEnvironment environment = TRunEnvironment::system(QString::fromLocal8Bit(argv[3]), baseUrl);
    environment.openResultsFile = [](const QString&) { return TShellOpenOutcome::Opened; };
    TScrapeRun(*lease, reports, control, environment).execute();
    return 0;
}
