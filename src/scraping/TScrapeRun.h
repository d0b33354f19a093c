#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TRegisterTransport;
class TRunControl;
class TRunReports;
class TResultsFile;
class TSkipList;
class TJsonNode;
class TJsonDocument;
class TSerialExecutor;
struct TRegisterResponse;

// What the run takes from its surroundings; tests replace the clock and sleep.
struct TRunEnvironment {
    QString programFolder;  // with a trailing separator
    QString baseUrl;
    std::function<std::uint32_t()> tickCount;
    std::function<void(std::uint32_t milliseconds)> sleep;
    std::function<void(const QString& path)> openResultsFile;

    // The real clock, sleep and desktop "open" action, for the program.
    static TRunEnvironment system(const QString& programFolder, const QString& baseUrl);
};

// One run over the address list: pages through every SRO's member list,
// fetches each member's details, writes a row per member, reports progress.
// Runs on the worker thread; touches nothing of the window's.
//
// The requests go out one at a time from the thread that calls execute().
// Everything else about a member (parsing its details, building and writing
// its row) and every report happen in order on a second thread, while the
// next request is on its way; that thread stays at most a few tasks behind.
class TScrapeRun {
public:
    TScrapeRun(TRegisterTransport& transport, TRunReports& reports, TRunControl& control, TRunEnvironment environment);
    ~TScrapeRun();

    void execute();

private:
    // On the requesting thread.
    void walkAddress(const QString& line);
    void processPage(const QString& address, const QString& apiAddress, qint32 page);
    void readTotals(const TJsonNode& root);
    void processMember(const std::shared_ptr<const TJsonDocument>& page, const TJsonNode& item, int index,
                       int itemCount);
    void waitForPacing();
    void holdWhilePaused();
    void holdBeforeRequest();
    void endIfStopped();
    void finish();
    // Hands a step to the second thread, behind every step handed over before.
    void post(std::function<void()> step);
    void log(const QString& text);

    // On the second thread.
    void writeMember(const TJsonNode& item, const TRegisterResponse& info, const QString& link, int index,
                     int itemCount);
    void advanceProgress(int index, int itemCount);

    TRegisterTransport& m_transport;
    TRunReports& m_reports;
    TRunControl& m_control;
    TRunEnvironment m_environment;

    std::unique_ptr<TSkipList> m_skipList;
    std::unique_ptr<TResultsFile> m_resultsFile;
    std::unique_ptr<TSerialExecutor> m_steps;
    // Set on the second thread when the results file stopped taking rows:
    // the steps still waiting are dropped and the run ends.
    std::atomic<bool> m_writeFailed{false};

    // Per address, on the requesting thread.
    bool m_firstPage = true;
    QString m_countText;
    qint32 m_pageCount = 0;

    // The bars' values as last reported; they carry over from one address to
    // the next. On the second thread while it runs.
    qint32 m_progressMaximum = 0;
    qint32 m_stagesPosition = 0;
    qint32 m_stagesMaximum = 0;

    // Across addresses, on the requesting thread.
    int m_pacingCounter = 0;
    std::uint32_t m_lastListTick = 0;
};
