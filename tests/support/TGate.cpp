/*
 * Blocks callers of wait() until release() opens the gate, which then stays open for later callers
 * too.
 */
#include "support/TGate.h"

void TGate::wait() {
    std::unique_lock lock(m_mutex);
    ++m_arrivals;
    m_released.wait(lock, [this] { return m_open; });
}

void TGate::release() {
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    m_released.notify_all();
}

int TGate::arrivals() const {
    std::lock_guard lock(m_mutex);
    return m_arrivals;
}
