/*
 * Drives a real TScrapeRun inside a temporary folder. A test scripts `registry`, sets the hooks it
 * needs and calls run(), then checks the requests, reports, sleeps, opened paths and files left
 * behind. The clock `now` is moved by requests and sleeps, not by real time, so waits can be
 * checked to the millisecond.
 */
#pragma once

#include "TScriptedRegister.h"

#include "register/RegisterApi.h"
#include "scraping/TRunControl.h"
#include "scraping/TScrapeRun.h"
#include "support/TRecordedReports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// The run over a scripted register, with an injected clock and sleep and
// recorded reports: exact control of time and order.

inline constexpr std::uint32_t kStartTick = 1'000'000;
// A request that starts at tick 1,000,000 ends at 1,000,005.
inline constexpr std::uint32_t kRequestMilliseconds = 5;

class TScrapeRunTest : public ::testing::Test {
public:
    // Checked after each test body, so tests need not repeat these two rules.
    ~TScrapeRunTest() override {
        EXPECT_EQ(reports.overlaps(), 0) << "two reports ran at once";
        EXPECT_EQ(reports.reportsAfterEnd(), 0) << "a report after the run's end";
    }

    TScrapeRunTest() : base(registerBaseUrl()), registry(base) {
        // File names are appended directly to `folder`, so it must keep its trailing slash.
        folder = QDir(directory.path()).absolutePath() + "/";
        registry.onRequest = [this](const TScriptedRegister::TRequest& request) {
            // Recorded before the clock moves: the entry is the request's start, at the same index
            // as in registry.requests().
            requestTicks.push_back(now.load());
            now += kRequestMilliseconds;
            if (afterRequest) {
                afterRequest(request);
            }
        };
    }

    // The callbacks capture `this`, so the environment must not outlive the fixture. `folder` is
    // read here, so a test can change it before the run.
    TRunEnvironment environment() {
        return {folder, base, [this] { return now.load(); },
                [this](std::uint32_t milliseconds) {
                    sleeps.push_back(milliseconds);
                    now += milliseconds;
                    // Called with the step already recorded: in the third sleep, sleeps.size() is
                    // 3.
                    if (afterSleep) {
                        afterSleep();
                    }
                },
                [this](const QString& path) {
                    opened.append(path);
                    return openAnswer;
                }};
    }

    // Nothing is reset between calls; a test that runs twice clears the reports and sets the clock
    // back itself.
    void run(const QStringList& lines, int intervalSeconds = 0) {
        reports.addressLines = lines;
        control.setIntervalSeconds(intervalSeconds);
        TScrapeRun(registry, reports, control, environment()).execute();
    }

    // Holds while the run starts at kStartTick and that name is free; a taken name moves the run
    // to the next number.
    QString resultsPath() const { return folder + "data" + QString::number(kStartTick) + ".csv"; }
    // The table for Excel beside it, which the end steps open.
    QString tablePath() const { return folder + "data" + QString::number(kStartTick) + ".xlsx"; }
    QString tableLine() const { return "Таблица для Excel: data" + QString::number(kStartTick) + ".xlsx"; }

    QList<QByteArray> resultRows() const {
        QFile file(resultsPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QList<QByteArray> rows = file.readAll().split('\n');
        // Splitting "a\r\nb\r\n" gives "a\r", "b\r" and an empty piece, which is dropped. Rows
        // keep their "\r", and the header counts as one.
        EXPECT_EQ(rows.takeLast(), QByteArray()) << "the last line has its line end";
        return rows;
    }

    std::vector<TScriptedRegister::TRequest> requestsTo(const QString& fragment) const {
        std::vector<TScriptedRegister::TRequest> found;
        for (const auto& request : registry.requests()) {
            if (request.address.contains(fragment)) {
                found.push_back(request);
            }
        }
        return found;
    }

    QTemporaryDir directory;
    QString folder;
    QString base;
    // Must stay declared after `base`, which its constructor takes: members are initialised in
    // declaration order.
    TScriptedRegister registry;
    TRecordedReports reports;
    TRunControl control;
    // Atomic because some tests execute the run on a worker thread. The plain vectors below are
    // not, so read them after the join.
    std::atomic<std::uint32_t> now{kStartTick};
    std::vector<std::uint32_t> requestTicks;
    std::vector<std::uint32_t> sleeps;
    QStringList opened;
    TShellOpenOutcome openAnswer = TShellOpenOutcome::Opened;
    std::function<void(const TScriptedRegister::TRequest&)> afterRequest;
    std::function<void()> afterSleep;
};
