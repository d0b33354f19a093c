/*
 * Forwards TCP connections from a loopback port to a target port and holds back the bytes of both
 * directions to imitate a slower path. One background thread does all the work: it accepts a
 * client, connects to the target, stamps what it reads with a due time, and passes it on when that
 * time comes. After the thread has started, only the two atomics in TState are shared with the
 * owner's thread. The destructor raises the stop flag, wakes the thread and joins it before
 * closing the sockets.
 */
#include "TDelayProxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

// The most one read takes. If 150 KiB are waiting, they become at least three chunks.
constexpr std::size_t kReadSize = 64 * 1024;

struct TChunk {
    TClock::time_point due;
    // Empty: the sending side has closed its half of the connection.
    std::vector<char> bytes;
    // How much of bytes the receiver has already taken; a partial send resumes from here.
    std::size_t sent = 0;
};

// One direction of one connection: what was read from `from` waits in the
// queue until its time, then goes to `to`.
struct TDirection {
    int from = -1;
    int to = -1;
    std::deque<TChunk> queue;
    // Nothing read before this moment is due before it plus the delay.
    TClock::time_point notBefore;
    bool readDone = false;
    // Set when the receiver's buffer is full. The loop then waits for the socket to become
    // writable; going by the overdue chunk's time instead would give a zero timeout and a busy
    // loop.
    bool writeBlocked = false;
    // Nothing more is read or sent this way. The connection is dropped once both directions are
    // finished.
    bool finished = false;
};

// Owns both sockets and closes them, so it can't be copied. The directions only borrow the
// descriptors: each socket is read by one direction and written by the other.
struct TConnection {
    TConnection(int clientSocket, int serverSocket) : client(clientSocket), server(serverSocket) {
        up.from = client;
        up.to = server;
        down.from = server;
        down.to = client;
    }
    ~TConnection() {
        ::close(client);
        ::close(server);
    }
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    int client;
    int server;
    TDirection up;
    TDirection down;
};

void setNonBlocking(int socket) { ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK); }

// Small TLS records must not wait for an acknowledgement that the delayed
// path brings late: that would add its own delay to the one we model.
void setNoDelay(int socket) {
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Port and address are stored in network byte order. Port 0 lets the system choose a free one.
sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int connectTo(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    const sockaddr_in address = loopback(port);
    // Connects while the socket is still blocking, so success or failure is known on return; only
    // then is it made non-blocking for the loop.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        return -1;
    }
    setNoDelay(socket);
    setNonBlocking(socket);
    return socket;
}

// Reads what is there; every read becomes a chunk of its own.
void readAvailable(TDirection& direction, TClock::time_point now, std::chrono::microseconds delay) {
    while (!direction.readDone) {
        std::vector<char> bytes(kReadSize);
        const ssize_t count = ::recv(direction.from, bytes.data(), bytes.size(), 0);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // With a delay of 25 ms and a client accepted at 0, up.notBefore is 50 ms: bytes read at 1
        // ms are due at 75 ms, and bytes read at 60 ms at 85 ms. Neither now nor notBefore goes
        // backwards, so the front of the queue is the earliest due.
        const TClock::time_point due = std::max(now, direction.notBefore) + delay;
        if (count <= 0) {
            // End of stream or a reset: pass the close on in its turn.
            direction.queue.push_back(TChunk{due, {}, 0});
            // Stops the polling of this socket, which would otherwise report its end in every
            // round. It also makes the empty chunk the last one in the queue.
            direction.readDone = true;
            return;
        }
        bytes.resize(static_cast<std::size_t>(count));
        direction.queue.push_back(TChunk{due, std::move(bytes), 0});
    }
}

// Hands on every chunk that is due, until the receiver's buffer is full.
void deliverDue(TDirection& direction, TClock::time_point now) {
    while (!direction.finished && !direction.queue.empty() && direction.queue.front().due <= now) {
        TChunk& chunk = direction.queue.front();
        // The empty chunk closes only the sending half, so the opposite direction can still
        // deliver what it holds.
        if (chunk.bytes.empty()) {
            ::shutdown(direction.to, SHUT_WR);
            direction.finished = true;
            direction.queue.clear();
            return;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it
        // SIGPIPE could end the process.
        const ssize_t count =
            ::send(direction.to, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            direction.writeBlocked = true;
            return;
        }
        if (count < 0) {
            // The receiver is gone: nothing more can reach it.
            direction.finished = true;
            direction.queue.clear();
            return;
        }
        direction.writeBlocked = false;
        chunk.sent += static_cast<std::size_t>(count);
        if (chunk.sent == chunk.bytes.size())
            direction.queue.pop_front();
    }
}

// A deadline already past gives zero, not a negative time. 1.5 s becomes 1 second and 500,000,000
// nanoseconds.
timespec timeoutUntil(TClock::time_point deadline, TClock::time_point now) {
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(deadline - now, TClock::duration{}));
    return timespec{static_cast<time_t>(left.count() / 1'000'000'000), static_cast<long>(left.count() % 1'000'000'000)};
}

}  // namespace

struct TDelayProxy::TState {
    int listener = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    int targetPort = 0;
    std::chrono::microseconds delay{};
    std::atomic<bool> stopping{false};
    std::atomic<int> connections{0};
    std::vector<std::unique_ptr<TConnection>> open;

    void loop();
    void acceptAll(TClock::time_point now);
};

void TDelayProxy::TState::acceptAll(TClock::time_point now) {
    for (;;) {
        // The listener is non-blocking, so this loop takes the waiting clients and returns when
        // accept4 has none left to give.
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0)
            return;
        setNoDelay(client);
        const int server = connectTo(targetPort);
        if (server < 0) {
            ::close(client);
            continue;
        }
        auto connection = std::make_unique<TConnection>(client, server);
        // The client's connect() returned at once on loopback; on the path we
        // model it would have taken a round trip.
        connection->up.notBefore = now + 2 * delay;
        // The server's side gets no extra round trip: its bytes are late by the one-way delay
        // alone.
        connection->down.notBefore = now;
        open.push_back(std::move(connection));
        // Only clients whose target connection succeeded are counted.
        ++connections;
    }
}

void TDelayProxy::TState::loop() {
    std::vector<pollfd> polled;
    // Which direction each polled socket serves, and whether for reading.
    std::vector<std::pair<TDirection*, bool>> roles;
    while (!stopping) {
        // Delivery comes first, so that the writeBlocked flags and due times used for polling
        // below are current.
        TClock::time_point now = TClock::now();
        for (const auto& connection : open) {
            deliverDue(connection->up, now);
            deliverDue(connection->down, now);
        }
        // Must come before the pointers for roles are collected, since it destroys connections.
        std::erase_if(open, [](const auto& connection) { return connection->up.finished && connection->down.finished; });

        // Entries 0 and 1 are the wake pipe and the listener. The two placeholders in roles keep
        // both vectors in step, so one index serves both.
        polled.assign({pollfd{wakeRead, POLLIN, 0}, pollfd{listener, POLLIN, 0}});
        roles.assign(2, {nullptr, false});
        std::optional<TClock::time_point> nextDue;
        for (const auto& connection : open) {
            for (TDirection* direction : {&connection->up, &connection->down}) {
                if (direction->finished)
                    continue;
                if (!direction->readDone) {
                    polled.push_back(pollfd{direction->from, POLLIN, 0});
                    roles.emplace_back(direction, true);
                }
                if (direction->queue.empty())
                    continue;
                if (direction->writeBlocked) {
                    polled.push_back(pollfd{direction->to, POLLOUT, 0});
                    roles.emplace_back(direction, false);
                } else if (!nextDue || direction->queue.front().due < *nextDue) {
                    nextDue = direction->queue.front().due;
                }
            }
        }
        // With nothing queued for a known time, ppoll gets no timeout and sleeps until a socket or
        // the wake pipe stirs.
        const timespec timeout = nextDue ? timeoutUntil(*nextDue, now) : timespec{};
        if (::ppoll(polled.data(), polled.size(), nextDue ? &timeout : nullptr, nullptr) < 0 && errno != EINTR)
            return;

        // Read again because ppoll may have slept; the old time would make new bytes due too
        // early.
        now = TClock::now();
        // Growing open here leaves the pointers in roles valid, because each connection lives
        // behind its own unique_ptr. New ones are polled from the next round.
        if (polled[1].revents != 0)
            acceptAll(now);
        for (std::size_t index = 2; index < polled.size(); ++index) {
            if (polled[index].revents == 0)
                continue;
            // A writable socket only clears its flag here; the sending itself happens at the top
            // of the next round.
            auto [direction, forReading] = roles[index];
            if (forReading)
                readAvailable(*direction, now, delay);
            else
                direction->writeBlocked = false;
        }
    }
}

TDelayProxy::TDelayProxy(int targetPort, std::chrono::microseconds oneWayDelay) : m_state(std::make_unique<TState>()) {
    m_state->targetPort = targetPort;
    m_state->delay = oneWayDelay;
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("delay proxy: no pipe");
    m_state->wakeRead = wake[0];
    m_state->wakeWrite = wake[1];

    m_state->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_state->listener < 0 || ::bind(m_state->listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_state->listener, SOMAXCONN) != 0 ||
        ::getsockname(m_state->listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_state->listener);
        ::close(wake[0]);
        ::close(wake[1]);
        throw std::runtime_error("delay proxy: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    // Started last, when the listener and pipe are ready. The thread uses the raw state pointer,
    // so the state must outlive it.
    m_thread = std::thread([state = m_state.get()] { state->loop(); });
}

TDelayProxy::~TDelayProxy() {
    // The flag is set before the byte is written, so the woken loop finds it. Chunks still waiting
    // are dropped.
    m_state->stopping = true;
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_state->wakeWrite, &wake, 1);
    m_thread.join();
    m_state->open.clear();
    ::close(m_state->listener);
    ::close(m_state->wakeRead);
    ::close(m_state->wakeWrite);
}

QString TDelayProxy::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

int TDelayProxy::connectionCount() const { return m_state->connections.load(); }
