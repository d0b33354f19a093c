#pragma once

#include "TScriptedRegister.h"

#include "register/RegisterApi.h"
#include "scraping/TRunControl.h"
#include "scraping/TRunReports.h"
#include "scraping/TScrapeRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The run over a scripted register, with an injected clock and sleep and
// recorded reports: exact control of time and order.

inline constexpr std::uint32_t kStartTick = 1'000'000;
inline constexpr std::uint32_t kRequestMilliseconds = 5;

// Records the reports as a plain list of events; thread-safe so a test can
// watch a run on another thread. The window takes one report at a time, so a
// report that starts while another is still running is recorded as a fault.
class TRecordedReports final : public TRunReports {
public:
    QStringList addressLines;
    std::function<void(const QString&)> onLog;

    QStringList runStarting() override {
        const TOneAtATime guard(*this);
        record("start");
        return addressLines;
    }
    void runEnded() override {
        const TOneAtATime guard(*this);
        record("end");
    }
    void addLogLine(const QString& text) override {
        const TOneAtATime guard(*this);
        record("log:" + text);
        if (onLog) {
            onLog(text);
        }
    }
    void updateProgress(qint32 position, qint32 maximum) override {
        const TOneAtATime guard(*this);
        record(QStringLiteral("page:%1/%2").arg(position).arg(maximum));
    }
    void updateStagesProgress(qint32 position, qint32 maximum) override {
        const TOneAtATime guard(*this);
        record(QStringLiteral("organisations:%1/%2").arg(position).arg(maximum));
    }

    // A list of its own, not a shared copy: the run may append to m_events
    // while the test reads, and a shared list detaches outside the lock.
    QStringList events() const {
        std::lock_guard lock(m_mutex);
        return QStringList(m_events.cbegin(), m_events.cend());
    }
    QStringList withPrefix(const QString& prefix) const {
        QStringList found;
        for (const QString& event : events()) {
            if (event.startsWith(prefix)) {
                found.append(event.mid(prefix.size()));
            }
        }
        return found;
    }
    QStringList logLines() const { return withPrefix("log:"); }
    int overlaps() const { return m_overlaps.load(); }

private:
    struct TOneAtATime {
        explicit TOneAtATime(TRecordedReports& reports) : m_reports(reports) {
            if (m_reports.m_inside.fetch_add(1) != 0) {
                ++m_reports.m_overlaps;
            }
            // Widens the window in which an overlapping report would be seen.
            std::this_thread::yield();
        }
        ~TOneAtATime() { m_reports.m_inside.fetch_sub(1); }
        TRecordedReports& m_reports;
    };

    void record(const QString& event) {
        std::lock_guard lock(m_mutex);
        m_events.append(event);
    }
    mutable std::mutex m_mutex;
    QStringList m_events;
    std::atomic<int> m_inside{0};
    std::atomic<int> m_overlaps{0};
};

class TScrapeRunTest : public ::testing::Test {
public:
    ~TScrapeRunTest() override { EXPECT_EQ(reports.overlaps(), 0) << "two reports ran at once"; }

    TScrapeRunTest() : base(registerBaseUrl()), registry(base) {
        folder = QDir(directory.path()).absolutePath() + "/";
        registry.onRequest = [this](const TScriptedRegister::TRequest& request) {
            requestTicks.push_back(now.load());
            now += kRequestMilliseconds;
            if (afterRequest) {
                afterRequest(request);
            }
        };
    }

    TRunEnvironment environment() {
        return {folder, base, [this] { return now.load(); },
                [this](std::uint32_t milliseconds) {
                    sleeps.push_back(milliseconds);
                    now += milliseconds;
                    if (afterSleep) {
                        afterSleep();
                    }
                },
                [this](const QString& path) { opened.append(path); }};
    }

    void run(const QStringList& lines, int intervalSeconds = 0) {
        reports.addressLines = lines;
        control.setIntervalSeconds(intervalSeconds);
        TScrapeRun(registry, reports, control, environment()).execute();
    }

    QString resultsPath() const { return folder + "data" + QString::number(kStartTick) + ".csv"; }
    // The table for Excel beside it, which the end steps open.
    QString tablePath() const { return folder + "data" + QString::number(kStartTick) + ".xlsx"; }
    QString tableLine() const { return "Таблица для Excel: data" + QString::number(kStartTick) + ".xlsx"; }

    QList<QByteArray> resultRows() const {
        QFile file(resultsPath());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        QList<QByteArray> rows = file.readAll().split('\n');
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
    TScriptedRegister registry;
    TRecordedReports reports;
    TRunControl control;
    std::atomic<std::uint32_t> now{kStartTick};
    std::vector<std::uint32_t> requestTicks;
    std::vector<std::uint32_t> sleeps;
    QStringList opened;
    std::function<void(const TScriptedRegister::TRequest&)> afterRequest;
    std::function<void()> afterSleep;
};
