#pragma once

#include "register/THttpClient.h"
#include "scraping/TRunControl.h"
#include "scraping/TScrapeRun.h"
#include "support/TFakeRegister.h"
#include "support/TRecordedReports.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The run as the window's worker makes it: TScrapeRun over a lease of the real
// client, here against the loopback register and in a temporary program
// folder, with no pacing and the "open" action recorded (the run opens the
// table beside the results file; the results file itself only when the table
// could not be written).
class TLoopbackRunTest : public ::testing::Test {
public:
    TLoopbackRunTest() : folder(QDir(directory.path()).absolutePath() + QLatin1Char('/')) {}
    ~TLoopbackRunTest() override {
        EXPECT_EQ(reports.overlaps(), 0) << "two reports ran at once";
        EXPECT_EQ(reports.reportsAfterEnd(), 0) << "a report after the run's end";
    }

    // One whole run; the reports, the files opened and the results file are
    // those of this run only. The client gives up on a register that sends
    // nothing for stallSeconds.
    TRunOutcome run(const QStringList& addressLines, int stallSeconds = 5) {
        THttpClientSettings settings;
        settings.caFile = fake.caFile();
        settings.connectTimeoutSeconds = 5;
        settings.stallTimeoutSeconds = stallSeconds;
        THttpClient client(settings);
        const std::unique_ptr<THttpClient::TLease> lease = client.tryAcquire();
        results.clear();
        if (!lease) {
            ADD_FAILURE() << "a fresh client is leased";
            return {};
        }
        control.setIntervalSeconds(0);
        TRunEnvironment environment = TRunEnvironment::system(folder, fake.baseUrl());
        environment.openResultsFile = [this](const QString& path) {
            opened.append(path);
            return TShellOpenOutcome::Opened;
        };
        if (adjustEnvironment)
            adjustEnvironment(environment);
        reports.clear();
        reports.addressLines = addressLines;
        opened.clear();
        const TRunOutcome outcome = TScrapeRun(*lease, reports, control, environment).execute();
        results = outcome.resultsPath;
        return outcome;
    }

    TFakeRegister fake;
    QTemporaryDir directory;
    QString folder;
    TRecordedReports reports;
    TRunControl control;
    QStringList opened;
    // Changes the run's surroundings before it starts (a clock of the test's own, say).
    std::function<void(TRunEnvironment&)> adjustEnvironment;
    // The latest run's results file (data<N>.csv).
    QString results;
};
