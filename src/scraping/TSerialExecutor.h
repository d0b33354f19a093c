#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Runs tasks one after another, in the order they were posted, on a thread of
// its own. At most `capacity` tasks wait or run at any time: post() blocks
// until there is room, so the poster is never more than that many tasks ahead.
// A task must not throw.
class TSerialExecutor {
public:
    explicit TSerialExecutor(std::size_t capacity);
    ~TSerialExecutor();
    TSerialExecutor(const TSerialExecutor&) = delete;
    TSerialExecutor& operator=(const TSerialExecutor&) = delete;

    void post(std::function<void()> task);

    // Returns once every task posted so far has run.
    void drain();

    // Runs what is left and ends the thread; safe to call more than once.
    void finish();

private:
    void work();

    const std::size_t m_capacity;
    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_tasks;
    bool m_running = false;  // a task taken from m_tasks has not returned yet
    bool m_finishing = false;
    std::thread m_thread;
};
