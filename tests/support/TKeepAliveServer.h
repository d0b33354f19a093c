#pragma once

#include <QString>

#include <atomic>
#include <thread>

struct bio_st;
struct ssl_ctx_st;

// An HTTPS server on 127.0.0.1 that keeps every connection open for as long as
// the client does (HTTP/1.0 keep-alive honoured, as a real register's front
// end does) and answers every request with 200 and "{}". It tells whether a
// client reuses connections, which the fake register cannot: its HTTP library
// closes HTTP/1.0 connections that ask for "keep-alive" in lower case.
// Connections are served one after another on the server's own thread.
class TKeepAliveServer {
public:
    // Throws std::runtime_error when it cannot listen.
    TKeepAliveServer();
    ~TKeepAliveServer();
    TKeepAliveServer(const TKeepAliveServer&) = delete;
    TKeepAliveServer& operator=(const TKeepAliveServer&) = delete;

    QString baseUrl() const;
    QString caFile() const;

    int connectionCount() const { return m_connections.load(); }
    int resumedSessionCount() const { return m_resumedSessions.load(); }
    int requestCount() const { return m_requests.load(); }

private:
    void serve();
    void serveRequests(bio_st* connection);

    ssl_ctx_st* m_context = nullptr;
    bio_st* m_acceptor = nullptr;
    QString m_port;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_resumedSessions{0};
    std::atomic<int> m_requests{0};
};
