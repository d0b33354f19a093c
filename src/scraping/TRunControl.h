#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

// What the window and the run share besides the reports: the stop request, the
// paused state and a copy of the interval setting. The window's handlers call
// the setters on the UI thread; the run reads on its own thread.
class TRunControl {
public:
    void requestStop();
    bool stopRequested() const;
    // The stop request itself, for the transport: a request in flight is cut
    // off once it is set (TRegisterTransport::cancelWhen).
    const std::atomic<bool>& stopRequestFlag() const { return m_stopRequested; }

    // Stop given to a paused run: it resumes and stops in one step, so the
    // woken run cannot slip one more request in between.
    void resumeAndStop();

    void pause();
    void resume();
    bool isPaused() const;

    // Called by the run at its hold points: returns at once unless paused, and
    // when paused, once resumed (a stop is always given after a resume).
    void holdWhilePaused();

    void setIntervalSeconds(int seconds);
    int intervalSeconds() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_resumed;
    // Changed under the mutex, for the wait condition; atomic as well, since
    // the sanitizer cannot see the mutex hand-over through libstdc++'s
    // condition variable when a short-lived thread resumes the run.
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stopRequested{false};
    std::atomic<int> m_intervalSeconds{1};
};
