/*
 * Carries the stop and the interval as atomics read without waiting, and the pause through a mutex
 * and condition variable, so a held run sleeps until resumed.
 */
#include "scraping/TRunControl.h"

// Does not wake a paused run, whose wait looks at m_paused alone; resumeAndStop() does.
void TRunControl::requestStop() { m_stopRequested.store(true); }

bool TRunControl::stopRequested() const { return m_stopRequested.load(); }

void TRunControl::resumeAndStop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested.store(true);
        m_paused = false;
    }
    m_resumed.notify_all();
}

void TRunControl::pause() {
    std::lock_guard lock(m_mutex);
    m_paused = true;
}

void TRunControl::resume() {
    {
        std::lock_guard lock(m_mutex);
        m_paused = false;
    }
    m_resumed.notify_all();
}

bool TRunControl::isPaused() const {
    std::lock_guard lock(m_mutex);
    return m_paused;
}

void TRunControl::holdWhilePaused() {
    std::unique_lock lock(m_mutex);
    // The condition is tested before sleeping and after each wake-up, so a resume that came
    // earlier is not missed and a spurious wake-up does not let the run go on.
    m_resumed.wait(lock, [this] { return !m_paused; });
}

void TRunControl::setIntervalSeconds(int seconds) { m_intervalSeconds.store(seconds); }

int TRunControl::intervalSeconds() const { return m_intervalSeconds.load(); }
