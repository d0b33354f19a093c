#pragma once

#include <QString>
#include <QStringList>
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
// A member's details are parsed, and its row built, written and reported,
// while the register works on the next request: the run's own work fills the
// wait for the answer instead of following it. Everything stays on the one
// thread and in the same order.
class TScrapeRun {
public:
    TScrapeRun(TRegisterTransport& transport, TRunReports& reports, TRunControl& control, TRunEnvironment environment);
    ~TScrapeRun();

    void execute();

private:
    void walkAddress(const QString& line);
    void processPage(const QString& address, const QString& apiAddress, qint32 page);
    void readTotals(const TJsonNode& root);
    void processMember(const std::shared_ptr<const TJsonDocument>& page, const TJsonNode& item, int index,
                       int itemCount);
    void waitForPacing();
    void holdBeforeRequest();
    void endIfStopped();
    // Writes and reports the member fetched last, if that is still to do;
    // log() and advanceProgress() call it first, so it comes before every
    // other report.
    void settle();
    void finish();
    void log(const QString& text);

    void writeMember(const TJsonNode& item, const TRegisterResponse& info, const QString& link, int index,
                     int itemCount);
    void advanceProgress(int index, int itemCount);

    TRegisterTransport& m_transport;
    TRunReports& m_reports;
    TRunControl& m_control;
    TRunEnvironment m_environment;

    std::unique_ptr<TSkipList> m_skipList;
    std::unique_ptr<TResultsFile> m_resultsFile;
    // The member fetched last, until it is written and reported.
    std::function<void()> m_pendingMember;
    // The results file stopped taking rows: the run ends.
    bool m_writeFailed = false;

    // Per address.
    bool m_firstPage = true;
    QString m_countText;
    qint32 m_pageCount = 0;

    // The bars' values as last reported; they carry over from one address to the next.
    qint32 m_progressMaximum = 0;
    qint32 m_stagesPosition = 0;
    qint32 m_stagesMaximum = 0;

    // Across addresses.
    int m_pacingCounter = 0;
    std::uint32_t m_lastListTick = 0;
};
