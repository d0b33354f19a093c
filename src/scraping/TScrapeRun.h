#pragma once

#include "platform/Platform.h"
#include "collections/TContinuation.h"
#include "results/ResultsTable.h"
#include "scraping/TListReading.h"
#include "scraping/TRunFailures.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
    // The desktop "open" of the results at the end; what it answers is logged
    // when no program took the file.
    std::function<TShellOpenOutcome(const QString& path)> openResultsFile;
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
    // Each address's list as the run read it, in the order of the lines.
    std::vector<TListReading> lists;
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

    // The lists as read so far, for the run's own thread (a step of the run
    // that keeps a record as it goes); execute() hands the final account over
    // in its outcome.
    std::vector<TListReading> listReadings() const;

private:
    // What the run knows of one address's member list.
    struct TListState {
        QString address;
        QString apiAddress;
        std::optional<std::int64_t> count;
        qint32 pageCount = 0;
        // The walk went past the last page without a stop.
        bool walked = false;
        // Pages whose failure stands.
        QSet<qint32> failedPages;
        // Pages asked for in the recovery pass, which a second reading leaves out.
        QSet<qint32> pagesAskedAgain;
        // Distinct members the list brought, and of those the ones another
        // list brought first (which the run's table of links does not name
        // for this list).
        int seenCount = 0;
        QSet<quint64> seenFirstElsewhere;
        // Members whose info failed, in the order they failed.
        QStringList failedLinks;
        // The run's record was told whether the list was read to the end.
        bool recorded = false;
    };

    bool prepare();
    void removeUnfinishedTables();
    void createResultsFile();
    void openResults(const QString& path);
    void walkAddress(const QString& line);
    void startAddress();
    void walkPages(const QString& address, const QString& apiAddress, qint32 firstPage);
    void processPage(const QString& address, const QString& apiAddress, qint32 page);
    void checkListPage(const TJsonDocument& page) const;
    void readTotals(const TJsonNode& root);
    void processMember(const std::shared_ptr<const TJsonDocument>& listPage, const TJsonNode& item, int index,
                       int itemCount);
    std::shared_ptr<const TJsonDocument> requestListPage(const QString& apiAddress, qint32 page);
    TJsonDocument requestMemberInfo(const TJsonNode& item);
    TJsonDocument readAnswer(const TRegisterResponse& response);
    void writeMember(const TJsonNode& item, const TJsonDocument& info, const QString& link);
    void recover();
    void retry(const TRetry& retry);
    bool isShort(const TListState& list) const;
    void readAgain(std::size_t list);
    void checkCounts();
    static bool readToEnd(const TListState& list);
    // Tells the run's record how the lists not yet in it were read.
    void recordListsLeft();
    bool waitAsAsked(const TRetry& retry);
    void advanceProgress(int index, int itemCount);
    void waitForPacing();
    void holdBeforeRequest();
    void endIfStopped();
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

    // Every address line's list, and the one being read.
    std::vector<TListState> m_lists;
    std::size_t m_list = 0;
    // A list read a second time: members it brought before are passed over.
    bool m_readingAgain = false;
    // Every member link the lists brought, by a 64-bit key of it: the first
    // list that brought it, and whether its info was asked for. An
    // organisation is asked for and written once per run, however often the
    // lists bring it. Keys, not the links, keep a long run's memory small; two
    // links sharing a key would leave one member unseen, which the count
    // check then reports.
    QHash<quint64, quint32> m_links;
    // Members asked for whose rows are missing: asked for, not written.
    QSet<quint64> m_failedLinks;
    QSet<quint64> m_repeatsLogged;

    // Per address.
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
