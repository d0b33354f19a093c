/*
 * Sorts a run's failures into those to ask again and those lost. In the main pass failed() queues
 * a transient request failure that comes with its retry; takeRetries() hands the queue over and
 * ends the queueing. From then on beginRetry() opens a retry and retryAnswered() or countLost()
 * settles it, which lets unrecovered() count the retries a stop left open.
 */
#include "scraping/TRunFailures.h"

#include "platform/TFailure.h"
#include "register/TRequestFailure.h"
#include "scraping/StatusAdvice.h"
#include "scraping/TRunContext.h"

#include <utility>

TRetry TRetry::ofPage(std::size_t list, const QString& address, qint32 page, qint32 stagesPosition,
                      qint32 stagesMaximum) {
    TRetry retry;
    retry.kind = TKind::Page;
    retry.list = list;
    retry.page = page;
    retry.request = QStringLiteral("%1, страница %2").arg(address).arg(page);
    retry.stagesPosition = stagesPosition;
    retry.stagesMaximum = stagesMaximum;
    return retry;
}

TRetry TRetry::ofMember(std::size_t list, std::shared_ptr<const TJsonDocument> listPage, const TJsonNode& item,
                        const QString& link) {
    TRetry retry;
    retry.kind = TKind::Member;
    retry.list = list;
    retry.listPage = std::move(listPage);
    retry.item = item;
    retry.link = link;
    retry.request = link;
    return retry;
}

QString failureText(const std::exception& failure) {
    if (const auto* ours = dynamic_cast<const TFailure*>(&failure)) {
        return ours->message();
    }
    return QString::fromLocal8Bit(failure.what());
}

void TRunFailures::failed(const std::exception& failure, std::optional<TRetry> retry) {
    m_context.log(QStringLiteral("Ошибка: ") + failureText(failure));
    const auto* requestFailure = dynamic_cast<const TRequestFailure*>(&failure);
    // A failure that is not a TRequestFailure is never kept, even when it comes with a retry.
    const bool kept = retry && !m_recovering && requestFailure != nullptr && requestFailure->isTransient();
    if (retry && requestFailure != nullptr) {
        const QString advice =
            statusAdvice(requestFailure->status(),
                         retry->kind == TRetry::TKind::Member ? TAsked::MemberCard : TAsked::ListPage,
                         retry->request, kept, m_later);
        if (!advice.isEmpty())
            m_context.log(advice);
    }
    if (kept) {
        retry->retryAfter = requestFailure->retryAfter();
        retry->failedAtTick = m_context.now();
        // Moved from last: the advice above still reads the retry's kind and request.
        m_retries.push_back(std::move(*retry));
    } else {
        countLost();
    }
}

void TRunFailures::countLost() {
    ++m_lost;
    retryAnswered();
}

std::vector<TRetry> TRunFailures::takeRetries() {
    m_recovering = true;
    m_taken = static_cast<int>(m_retries.size());
    m_settled = 0;
    // Leaves m_retries empty, so unrecovered() does not count the taken ones twice.
    return std::exchange(m_retries, {});
}

void TRunFailures::retryAnswered() {
    // A retry settles once: a further failure before the next beginRetry() adds to m_lost but not
    // to m_settled.
    if (m_retryOpen) {
        m_retryOpen = false;
        ++m_settled;
    }
}

int TRunFailures::unrecovered() const {
    // With 2 lost, 3 taken and 1 settled when a stop came, this gives 2 + 0 + (3 - 1) = 4.
    return m_lost + static_cast<int>(m_retries.size()) + (m_taken - m_settled);
}
