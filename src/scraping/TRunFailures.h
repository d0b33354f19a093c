#pragma once

#include "register/TJsonReader.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

class TRunContext;
enum class TLaterStep;

// A request of the main pass that failed for a reason that may pass: it is
// asked again in the recovery pass, in the order the failures came.
struct TRetry {
    enum class TKind { Page, Member };
    TKind kind = TKind::Page;

    // The run's account of the list the request belongs to.
    std::size_t list = 0;

    // A member list page, and the organisation bar as it stood when the page
    // was asked for.
    qint32 page = 0;
    qint32 stagesPosition = 0;
    qint32 stagesMaximum = 0;

    // A member: its list item, kept alive with the page it came in, and its link.
    std::shared_ptr<const TJsonDocument> listPage;
    TJsonNode item;
    QString link;

    // What was asked, for the user: the link, or the list's address and page.
    QString request;

    // The wait the failed answer asked for (Retry-After), counted from the
    // run's tick when it failed.
    std::optional<std::chrono::seconds> retryAfter;
    std::uint32_t failedAtTick = 0;

    static TRetry ofPage(std::size_t list, const QString& address, qint32 page, qint32 stagesPosition,
                         qint32 stagesMaximum);
    static TRetry ofMember(std::size_t list, std::shared_ptr<const TJsonDocument> listPage, const TJsonNode& item,
                           const QString& link);
};

// The failure's text for the log: our own message, or what a library said.
QString failureText(const std::exception& failure);

// What went wrong in a run, said in its log: the failures to ask again, and
// the count of those that stay failed, for the summary.
class TRunFailures {
public:
    // later: what the user may do about a request left failed in the end.
    TRunFailures(TRunContext& context, TLaterStep later) : m_context(context), m_later(later) {}

    // Logs the failure («Ошибка: …»), and for an error status what it means
    // on a line of its own. In the main pass one that may pass and comes with
    // its retry is kept to be asked again; any other counts as lost, and in
    // the recovery pass settles the retry being asked. The retry also names
    // the request for the user.
    void failed(const std::exception& failure, std::optional<TRetry> retry = std::nullopt);
    // A failure that stays, said by the caller.
    void countLost();

    // The recovery pass begins: the retries, in the order they failed. From
    // now on nothing is kept to be asked again.
    std::vector<TRetry> takeRetries();
    bool recovering() const { return m_recovering; }
    // One retry is being asked again; it is settled once its request is
    // answered or its failure counted.
    void beginRetry() { m_retryOpen = true; }
    void retryAnswered();

    // Failures counted, and retries that were never settled because the run
    // ended first.
    int unrecovered() const;

private:
    TRunContext& m_context;
    TLaterStep m_later;
    std::vector<TRetry> m_retries;
    bool m_recovering = false;
    int m_taken = 0;
    int m_settled = 0;
    bool m_retryOpen = false;
    int m_lost = 0;
};
