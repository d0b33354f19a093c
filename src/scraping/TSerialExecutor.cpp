/*
 * Runs posted tasks in order on one worker thread. One mutex guards the queue and both flags;
 * m_posted wakes the worker, while m_done wakes blocked posters and drain().
 */
#include "scraping/TSerialExecutor.h"

#include <algorithm>

// A capacity of 0 becomes 1, or post() would never find room. m_thread is declared last, so
// everything work() uses exists before it starts.
TSerialExecutor::TSerialExecutor(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1)), m_thread([this] { work(); }) {}

TSerialExecutor::~TSerialExecutor() { finish(); }

void TSerialExecutor::post(std::function<void()> task) {
    {
        std::unique_lock lock(m_mutex);
        // The running task counts too: with capacity 2, one running and one queued make the next
        // poster wait.
        m_done.wait(lock, [this] { return m_tasks.size() + (m_running ? 1 : 0) < m_capacity; });
        m_tasks.push_back(std::move(task));
    }
    m_posted.notify_one();
}

void TSerialExecutor::drain() {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return m_tasks.empty() && !m_running; });
}

void TSerialExecutor::finish() {
    {
        const std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_posted.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void TSerialExecutor::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_posted.wait(lock, [this] { return m_finishing || !m_tasks.empty(); });
        // The queue can be empty here only when finishing, so tasks still queued run before the
        // thread ends.
        if (m_tasks.empty())
            return;
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_running = true;
        lock.unlock();
        task();
        // What the task holds goes before the lock is taken again.
        task = nullptr;
        lock.lock();
        m_running = false;
        m_done.notify_all();
    }
}
