#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

// Holds a fake register's handler until the test lets it answer. Shared by the
// handler and the test; released on destruction of the last holder as well.
class TGate {
public:
    void wait();
    void release();
    // How many handlers are waiting or have waited.
    int arrivals() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
    int m_arrivals = 0;
};

// Releases the gate when the test leaves, passed or failed, so the fake
// register's threads can finish.
class TGateRelease {
public:
    explicit TGateRelease(std::shared_ptr<TGate> gate) : m_gate(std::move(gate)) {}
    ~TGateRelease() { m_gate->release(); }
    TGateRelease(const TGateRelease&) = delete;
    TGateRelease& operator=(const TGateRelease&) = delete;

private:
    std::shared_ptr<TGate> m_gate;
};
