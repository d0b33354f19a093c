/*
 * Spaces list requests using the tick at which the last one ended and a counter that lengthens
 * every tenth wait.
 */
#include "scraping/TRunPacing.h"

#include "scraping/TRunContext.h"
#include "scraping/TRunControl.h"

#include <algorithm>

namespace {
constexpr int kLongWaitEvery = 10;
}  // namespace

void TRunPacing::waitBeforeListRequest() {
    const auto interval = static_cast<std::uint64_t>(std::max(m_context.control().intervalSeconds(), 0));
    ++m_counter;
    std::uint64_t wait = interval * 1000;
    // The tenth call waits interval * 1500 ms, so 4 s becomes 6 s, and the count restarts.
    if (m_counter == kLongWaitEvery) {
        m_counter = 0;
        wait = interval * 1500;
    }
    // The tick count wraps: the difference is taken modulo 2^32.
    m_context.waitWhile([&] { return static_cast<std::uint32_t>(m_context.now() - m_lastListTick) < wait; });
}

void TRunPacing::listRequestEnded() { m_lastListTick = m_context.now(); }
