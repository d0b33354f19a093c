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
struct MemberRecord;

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
// Runs on the worker thread; touches nothing of the window's. One request at a
// time: each member's row is written and reported before the next request.
class TScrapeRun {
public:
    TScrapeRun(TRegisterTransport& transport, TRunReports& reports, TRunControl& control, TRunEnvironment environment);
    ~TScrapeRun();

    void execute();

private:
    void walkAddress(const QString& line);
    void processPage(const QString& address, const QString& apiAddress, qint32 page);
    void readTotals(const TJsonNode& root);
    void processMember(const TJsonNode& item, int index, int itemCount);
    void writeMember(const MemberRecord& record);
    void advanceProgress(int index, int itemCount);
    void waitForPacing();
    void holdBeforeRequest();
    void endIfStopped();
    void finish();
    void log(const QString& text);

    TRegisterTransport& m_transport;
    TRunReports& m_reports;
    TRunControl& m_control;
    TRunEnvironment m_environment;

    std::unique_ptr<TSkipList> m_skipList;
    std::unique_ptr<TResultsFile> m_resultsFile;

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
