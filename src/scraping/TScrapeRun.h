#pragma once

#include "collections/TContinuation.h"
#include "results/ResultsTable.h"
#include "scraping/TRunFailures.h"

#include <QString>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TRegisterTransport;
class TRunControl;
class TRunReports;
class TResultsFile;
class TSkipList;
class TRunRecorder;
class TJsonNode;
struct TRunTable;
struct TRegisterResponse;

// What the run takes from its surroundings; tests replace the clock and sleep.
struct TRunEnvironment {
    QString programFolder;  // with a trailing separator
    QString baseUrl;
    std::function<std::uint32_t()> tickCount;
    std::function<void(std::uint32_t milliseconds)> sleep;
    std::function<void(const QString& path)> openResultsFile;
    // The skip list's file. Unset: "skip.txt" in the program folder, as the
    // window reads it. An empty path: no skip list at all. Results files named
    // in it by a relative path are looked for in the program folder.
    std::optional<QString> skipFile = std::nullopt;
    // The collection this run continues, when it continues one.
    std::optional<TContinuation> continuation = std::nullopt;

    // The real clock, sleep and desktop "open" action, for the program.
    static TRunEnvironment system(const QString& programFolder, const QString& baseUrl);
};

// How a run ended, for a front end that reports it.
struct TRunOutcome {
    // Empty when the run could not start (skip.txt unreadable, no results file).
    QString resultsPath;
    // The .xlsx beside it; empty when it could not be written.
    QString tablePath;
    int rowsWritten = 0;
    // The summary's count: failures not recovered (a failed page counts as
    // one), and a results file that did not close whole.
    int failures = 0;
    bool stopped = false;
};

// One run over the address list: pages through every SRO's member list,
// fetches each member's details, writes a row per member, reports progress.
// Requests that failed for a reason that may pass are asked again once, in a
// recovery pass after the last address. Runs on the worker thread; touches
// nothing of the window's. One request at a time: each member's row is
// written and reported before the next request.
class TScrapeRun {
public:
    TScrapeRun(TRegisterTransport& transport, TRunReports& reports, TRunControl& control, TRunEnvironment environment);
    ~TScrapeRun();

    TRunOutcome execute();

private:
    bool prepare();
    void walkAddress(const QString& line);
    void startAddress();
    void walkPages(const QString& address, const QString& apiAddress, qint32 firstPage);
    void processPage(const QString& address, const QString& apiAddress, qint32 page);
    void readTotals(const TJsonNode& root);
    void processMember(const std::shared_ptr<const TJsonDocument>& listPage, const TJsonNode& item, int index,
                       int itemCount);
    std::shared_ptr<const TJsonDocument> requestListPage(const QString& apiAddress, qint32 page);
    TJsonDocument requestMemberInfo(const TJsonNode& item);
    void writeMember(const TJsonNode& item, const TJsonDocument& info, const QString& link);
    void recover();
    void retry(const TRetry& retry);
    void advanceProgress(int index, int itemCount);
    void waitForPacing();
    void holdBeforeRequest();
    void endIfStopped();
    // Tells the run's record which lists were read to the end.
    void recordAddressesLeft();
    bool readToEnd(const QString& address) const;
    void finish();
    void endReports();
    TRunTable writeTable();
    void log(const QString& text);
    // Logs the failure; in the main pass, one that may pass is kept for the
    // recovery pass, any other is counted as lost.
    void logFailure(const std::exception& failure, std::optional<TRetry> retry);

    TRegisterTransport& m_transport;
    TRunReports& m_reports;
    TRunControl& m_control;
    TRunEnvironment m_environment;

    std::unique_ptr<TSkipList> m_skipList;
    std::unique_ptr<TResultsFile> m_resultsFile;
    std::unique_ptr<TRunRecorder> m_recorder;
    QString m_resultsName;
    TRunFailures m_failures;
    TRunOutcome m_outcome;
    // For the table's account of the run.
    TRunFacts m_facts;
    bool m_recovering = false;
    // The results file took no more rows: the run ended there, as after a stop.
    bool m_writeFailed = false;

    // Per address.
    QString m_currentAddress;
    // Pages asked for and not (yet) read whole, by address; an address is
    // read to the end when none is left.
    QHash<QString, QSet<qint32>> m_unreadPages;
    bool m_firstPage = true;
    QString m_countText;
    qint32 m_pageCount = 0;

    // The bars' values as last reported; they carry over from one address to the next.
    qint32 m_progressMaximum = 0;
    qint32 m_stagesPosition = 0;
    qint32 m_stagesMaximum = 0;

    // Across addresses and both passes.
    int m_pacingCounter = 0;
    std::uint32_t m_lastListTick = 0;
};
