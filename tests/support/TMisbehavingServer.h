#pragma once

#include <QString>

#include <atomic>
#include <string>
#include <thread>

struct ssl_ctx_st;
struct ssl_st;

// How the server leaves a connection once it has written its answer.
enum class TConnectionEnd {
    // A proper TLS close: the client sees the end of the stream.
    Close,
    // No TLS close and a TCP reset (SO_LINGER 0): the connection breaks.
    Reset,
    // Nothing more is written and the connection stays open until the client
    // gives up or the server is destroyed: a register that never answers.
    Hold,
    // No answer at all: the client's first TLS message is read, and the
    // connection ends in the middle of the handshake, before any alert. A
    // server shedding load does either.
    ResetInHandshake,
    CloseInHandshake,
};

// How the answer goes out.
enum class TAnswerPace {
    AtOnce,
    // One byte every 200 ms: data keeps coming, so no stall time-out fires.
    Trickle,
};

// An HTTPS server on 127.0.0.1 (a port the OS chose) that breaks the rules a
// well-behaved HTTP library keeps: it accepts, reads one request and writes
// exactly the given bytes, which may promise more body than they bring, then
// ends the connection as told. Connections are served one after another on
// the server's own thread.
class TMisbehavingServer {
public:
    // Throws std::runtime_error when it cannot listen. With an end in the
    // handshake, the answer is never written.
    TMisbehavingServer(std::string answer, TConnectionEnd end, TAnswerPace pace = TAnswerPace::AtOnce);
    ~TMisbehavingServer();
    TMisbehavingServer(const TMisbehavingServer&) = delete;
    TMisbehavingServer& operator=(const TMisbehavingServer&) = delete;

    QString baseUrl() const;
    int requestCount() const { return m_requests.load(); }

private:
    void serve();
    void serveConnection(int connection);
    void writeAnswer(ssl_st* ssl) const;
    // False when the server is being destroyed.
    bool waitUntilReadable(int socket) const;

    const std::string m_answer;
    const TConnectionEnd m_end;
    const TAnswerPace m_pace;
    ssl_ctx_st* m_context = nullptr;
    int m_listener = -1;
    int m_port = 0;
    // Written to wake the server's thread when the server is destroyed.
    int m_wakeUp[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<int> m_requests{0};
};
