/*
 * Serves one request per TLS connection with the given bytes, then ends the connection in the way
 * chosen at construction. The constructor sets up the listener and a wake-up pipe, and starts a
 * thread that runs serve(), which passes each connection to serveConnection() and closes it
 * afterwards. Waits go through waitUntilReadable(), which watches the pipe beside the socket, so
 * the byte written by the destructor ends them. The two handshake endings skip TLS altogether and
 * work on the bare socket.
 */
#include "support/TMisbehavingServer.h"

#include "support/TTestCertificates.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace {

// The Content-Length of a request head, 0 when it has none.
std::size_t contentLength(std::string head) {
    // HTTP header names may come in any case, so the search runs on a lowered copy; the caller's
    // bytes keep theirs.
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    const std::size_t name = head.find("\r\ncontent-length:");
    return name == std::string::npos ? 0 : std::stoul(head.substr(name + 17));
}

void closeSocket(int& socket) {
    if (socket >= 0)
        ::close(socket);
    // The -1 marks the descriptor as closed, so a second call does nothing and cannot close a
    // number the system has since given to something else.
    socket = -1;
}

}  // namespace

TMisbehavingServer::TMisbehavingServer(std::string answer, TConnectionEnd end, TAnswerPace pace)
    : m_answer(std::move(answer)), m_end(end), m_pace(pace) {
    m_context = newTestServerContext("misbehaving server");

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The order matters: getsockname() can tell the chosen port only after bind(), and pipe2()
    // comes last, so that whichever step fails there are no pipe ends to close, only the listener.
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 8) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wakeUp, O_CLOEXEC) != 0) {
        closeSocket(m_listener);
        SSL_CTX_free(m_context);
        throw std::runtime_error("misbehaving server: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    // Started last, since serve() uses the context, the listener and the pipe at once.
    m_thread = std::thread([this] { serve(); });
}

TMisbehavingServer::~TMisbehavingServer() {
    const char wakeUp = 0;
    if (::write(m_wakeUp[1], &wakeUp, 1) != 1) {
        // The pipe cannot be full or closed here; nothing else to do.
    }
    // The thread still polls the listener and the pipe until it ends, so they are closed only
    // after the join.
    m_thread.join();
    closeSocket(m_listener);
    closeSocket(m_wakeUp[0]);
    closeSocket(m_wakeUp[1]);
    SSL_CTX_free(m_context);
}

QString TMisbehavingServer::baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }

bool TMisbehavingServer::waitUntilReadable(int socket) const {
    pollfd watched[] = {{socket, POLLIN, 0}, {m_wakeUp[0], POLLIN, 0}};
    // No time limit; a failed poll, such as one interrupted by a signal, is simply tried again.
    while (::poll(watched, 2, -1) < 0) {
    }
    // The pipe wins even when the socket is readable too. Its byte is never read, so once the
    // server is ending each later wait returns false at once.
    return watched[1].revents == 0;
}

void TMisbehavingServer::writeAnswer(ssl_st* ssl) const {
    // An empty answer sends nothing; together with Hold the client sees a register that takes the
    // request and stays silent.
    if (m_answer.empty())
        return;
    if (m_pace == TAnswerPace::AtOnce) {
        SSL_write(ssl, m_answer.data(), static_cast<int>(m_answer.size()));
        return;
    }
    for (const char byte : m_answer) {
        if (SSL_write(ssl, &byte, 1) != 1)
            return;
        // Wakes early when the server is being destroyed.
        pollfd ending{m_wakeUp[0], POLLIN, 0};
        // The time-out doubles as the pause between bytes: 0 means 200 ms passed with no wake-up,
        // so the next byte goes out. An answer of 50 bytes takes about 10 seconds.
        if (::poll(&ending, 1, 200) != 0)
            return;
    }
}

void TMisbehavingServer::serve() {
    while (waitUntilReadable(m_listener)) {
        int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serveConnection(connection);
        closeSocket(connection);
    }
}

void TMisbehavingServer::serveConnection(int connection) {
    if (m_end == TConnectionEnd::ResetInHandshake || m_end == TConnectionEnd::CloseInHandshake) {
        char helloBytes[4096];
        if (!waitUntilReadable(connection) || ::recv(connection, helloBytes, sizeof helloBytes, 0) <= 0)
            return;
        // Counted although no HTTP request was read, so requestCount() gives the number of
        // connection attempts for the handshake endings.
        ++m_requests;
        if (m_end == TConnectionEnd::ResetInHandshake) {
            // A linger time of 0 turns the close in serve() into a reset; without it the client
            // would see an ordinary end of the stream.
            const linger abort{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        }
        return;
    }
    SSL* const ssl = SSL_new(m_context);
    if (ssl == nullptr)
        return;
    // The SSL object does not own a descriptor set this way, so SSL_free() leaves it open and
    // serve() closes it.
    SSL_set_fd(ssl, connection);
    // Every blocking read waits for the client or the end of the server, so a
    // client that stops half-way never holds up the destructor.
    bool requestRead = false;
    if (waitUntilReadable(connection) && SSL_accept(ssl) == 1) {
        std::string received;
        char buffer[4096];
        while (!requestRead) {
            const std::size_t headEnd = received.find("\r\n\r\n");
            if (headEnd != std::string::npos &&
                received.size() >= headEnd + 4 + contentLength(received.substr(0, headEnd))) {
                requestRead = true;
                break;
            }
            // Decrypted bytes may already wait inside the SSL object, where poll() cannot see
            // them. After a 10000-byte record, the first read takes 4096 and leaves 5904 pending;
            // waiting on the socket then could last for ever.
            if (SSL_pending(ssl) == 0 && !waitUntilReadable(connection))
                break;
            const int length = SSL_read(ssl, buffer, sizeof buffer);
            if (length <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(length));
        }
    }
    // Stays false when the handshake fails, the client leaves early or the server is ending; such
    // a connection is neither counted nor answered.
    if (requestRead) {
        ++m_requests;
        writeAnswer(ssl);
        switch (m_end) {
        case TConnectionEnd::Close:
            SSL_shutdown(ssl);
            break;
        case TConnectionEnd::Reset: {
            // Give the client time to take in what was sent, so the reset
            // arrives in the middle of the body rather than before it.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const linger abort{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            break;
        }
        case TConnectionEnd::ResetInHandshake:
        case TConnectionEnd::CloseInHandshake:
            break;
        case TConnectionEnd::Hold:
            // Until the client hangs up (readable with nothing to read) or the
            // server ends.
            while (waitUntilReadable(connection)) {
                char byte = 0;
                // Peeking leaves the byte in place for SSL_read(), which needs the TLS record
                // whole.
                if (::recv(connection, &byte, 1, MSG_PEEK) <= 0)
                    break;
                if (SSL_read(ssl, &byte, 1) <= 0)
                    break;
            }
            break;
        }
    }
    SSL_free(ssl);
}
