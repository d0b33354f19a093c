#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <thread>

// A TCP forwarder on 127.0.0.1 that stands for a long network path: every
// chunk of data is handed on one delay after it arrived, in each direction on
// its own and in order. Connection set-up costs a round trip as well, as a
// TCP handshake would over that path: what the client sends first is held
// back by one round trip more. TLS passes through untouched.
// All connections are served by one thread of the proxy's own.
class TDelayProxy {
public:
    // Forwards to 127.0.0.1:targetPort. Throws std::runtime_error when it
    // cannot listen.
    TDelayProxy(int targetPort, std::chrono::microseconds oneWayDelay);
    ~TDelayProxy();
    TDelayProxy(const TDelayProxy&) = delete;
    TDelayProxy& operator=(const TDelayProxy&) = delete;

    int port() const { return m_port; }
    // "https://127.0.0.1:<port>": the fake register's certificate names the
    // address, so TLS verification holds through the proxy.
    QString baseUrl() const;
    int connectionCount() const;

private:
    struct TState;
    std::unique_ptr<TState> m_state;
    int m_port = 0;
    std::thread m_thread;
};
