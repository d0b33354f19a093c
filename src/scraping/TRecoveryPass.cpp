#include "scraping/TRecoveryPass.h"

#include "scraping/TListAccount.h"
#include "scraping/TListWalk.h"
#include "scraping/TPageMembers.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunFailures.h"

#include <chrono>
#include <vector>

namespace {
// The longest Retry-After the recovery pass waits for; a server that asks for
// more is not asked again in this run.
constexpr std::chrono::seconds kLongestRetryWait{300};
}  // namespace

TRecoveryPass::TRecoveryPass(TRunContext& context, TRunFailures& failures, TListAccount& account, TListWalk& walk,
                             TPageMembers& members)
    : m_context(context), m_failures(failures), m_account(account), m_walk(walk), m_members(members) {}

void TRecoveryPass::run() {
    const std::vector<TRetry> retries = m_failures.takeRetries();
    if (!retries.empty()) {
        m_context.log(QStringLiteral("Повторяем запросы, завершившиеся ошибкой: ") + QString::number(retries.size()));
        for (const TRetry& failed : retries) {
            retry(failed);
        }
    }
    for (std::size_t list = 0; list < m_account.size(); ++list) {
        if (m_account.needsReadingAgain(list)) {
            m_walk.readAgain(list);
        }
    }
}

void TRecoveryPass::retry(const TRetry& retry) {
    m_failures.beginRetry();
    if (!waitAsAsked(retry)) {
        return;
    }
    if (retry.kind == TRetry::TKind::Member) {
        m_members.retry(retry);
    } else if (retry.page == 1) {
        // The page count was never read: the list's later pages follow.
        m_walk.walk(retry.list);
    } else {
        m_walk.askAgain(retry);
    }
}

// A server that named how long to wait gets that long since it answered,
// up to kLongestRetryWait; Stop ends the wait and Pause holds it. A longer
// wait is not waited for: the request counts as failed. False then.
bool TRecoveryPass::waitAsAsked(const TRetry& retry) {
    if (!retry.retryAfter) {
        return true;
    }
    const auto seconds = static_cast<qint64>(retry.retryAfter->count());
    if (*retry.retryAfter > kLongestRetryWait) {
        m_context.log(
            QStringLiteral("Ошибка: Сервер попросил повторить запрос через %1 с, а программа ждёт не дольше %2 с: %3")
                .arg(seconds)
                .arg(static_cast<qint64>(kLongestRetryWait.count()))
                .arg(retry.request));
        m_failures.countLost();
        return false;
    }
    const auto wait = static_cast<std::uint32_t>(seconds * 1000);
    const auto waited = [&] { return static_cast<std::uint32_t>(m_context.now() - retry.failedAtTick); };
    if (waited() < wait) {
        m_context.log(
            QStringLiteral("Сервер попросил повторить запрос через %1 с, ждём: %2").arg(seconds).arg(retry.request));
    }
    m_context.waitWhile([&] { return waited() < wait; });
    return true;
}
