#include "scraping/TRunFailures.h"

#include <utility>

void TRunFailures::countLost() {
    ++m_lost;
    retryAnswered();
}

std::vector<TRetry> TRunFailures::takeRetries() {
    m_taken = static_cast<int>(m_retries.size());
    m_settled = 0;
    return std::exchange(m_retries, {});
}

void TRunFailures::retryAnswered() {
    if (m_retryOpen) {
        m_retryOpen = false;
        ++m_settled;
    }
}

int TRunFailures::unrecovered() const {
    return m_lost + static_cast<int>(m_retries.size()) + (m_taken - m_settled);
}
