#pragma once

#include "register/TJsonReader.h"

#include <QString>

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A request of the main pass that failed for a reason that may pass: it is
// asked again in the recovery pass, in the order the failures came.
struct TRetry {
    enum class TKind { Page, Member };
    TKind kind = TKind::Page;

    // The run's account of the address the request belongs to.
    std::size_t list = 0;

    // A member list page: where it belongs and the organisation bar as it
    // stood when the page was asked for.
    QString address;
    QString apiAddress;
    qint32 page = 0;
    qint32 stagesPosition = 0;
    qint32 stagesMaximum = 0;

    // A member: its list item, kept alive with the page it came in, and its link.
    std::shared_ptr<const TJsonDocument> listPage;
    TJsonNode item;
    QString link;

    // The wait the failed answer asked for (Retry-After), counted from the
    // run's tick when it failed.
    std::optional<std::chrono::seconds> retryAfter;
    std::uint32_t failedAtTick = 0;
};

// What went wrong in a run: the failures to ask again, and the count of those
// that stay failed, for the summary.
class TRunFailures {
public:
    // Main pass: a failure that may pass, to ask again later.
    void retryLater(TRetry retry) { m_retries.push_back(std::move(retry)); }
    // A failure that stays; in the recovery pass it also settles the retry
    // being asked.
    void countLost();

    // The recovery pass begins: the retries, in the order they failed.
    std::vector<TRetry> takeRetries();
    // One retry is being asked again; it is settled once its request is
    // answered or its failure counted.
    void beginRetry() { m_retryOpen = true; }
    void retryAnswered();

    // Failures counted, and retries that were never settled because the run
    // ended first.
    int unrecovered() const;

private:
    std::vector<TRetry> m_retries;
    int m_taken = 0;
    int m_settled = 0;
    bool m_retryOpen = false;
    int m_lost = 0;
};
