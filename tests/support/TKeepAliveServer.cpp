/*
 * Accepts TLS connections on a background thread and gives each complete request the same fixed
 * answer. The constructor listens before it starts that thread, so baseUrl() has its port as soon
 * as the object exists. serve() hands a client's connection to serveRequests(), which stays with
 * it until a read or write fails; the next client waits until then. The counters are atomic
 * because a test reads them while the thread runs.
 */
#include "support/TKeepAliveServer.h"

#include "support/TTestCertificates.h"

#include <openssl/bio.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

namespace {

// Content-Length must equal the size of the body, 2 for "{}": on a connection that stays open the
// client finds the end of the answer by it.
constexpr std::string_view kAnswer = "HTTP/1.1 200 OK\r\n"
                                     "Content-Type: application/json\r\n"
                                     "Content-Length: 2\r\n"
                                     "Connection: keep-alive\r\n"
                                     "\r\n"
                                     "{}";

// The Content-Length of a request head, 0 when it has none.
std::size_t contentLength(std::string head) {
    std::transform(head.begin(), head.end(), head.begin(),
                   [](unsigned char character) { return static_cast<char>(std::tolower(character)); });
    // The leading CR LF ties the match to the start of a header line. 17 is the length of the
    // search text, 2 for CR LF and 15 for the name with its colon; stoul() skips the blank after
    // it and stops at the line's end, so " 12" gives 12.
    const std::size_t name = head.find("\r\ncontent-length:");
    return name == std::string::npos ? 0 : std::stoul(head.substr(name + 17));
}

} // namespace

TKeepAliveServer::TKeepAliveServer() {
    m_context = newTestServerContext("keep-alive server");

    // The first BIO_do_accept() binds and listens; later ones accept.
    m_acceptor = BIO_new_accept("127.0.0.1:0");
    int listeningSocket = -1;
    BIO_ADDR* address = BIO_ADDR_new();
    BIO_sock_info_u info{};
    info.addr = address;
    if (m_acceptor == nullptr || BIO_do_accept(m_acceptor) <= 0 || BIO_get_fd(m_acceptor, &listeningSocket) < 0 ||
        BIO_sock_info(listeningSocket, BIO_SOCK_INFO_ADDRESS, &info) != 1) {
        BIO_ADDR_free(address);
        BIO_free_all(m_acceptor);
        SSL_CTX_free(m_context);
        throw std::runtime_error("keep-alive server: cannot listen on 127.0.0.1");
    }
    // The 1 asks for the port as a number, which the URL needs, rather than as a service name.
    char* const port = BIO_ADDR_service_string(address, 1);
    m_port = QString::fromLatin1(port);
    OPENSSL_free(port);
    BIO_ADDR_free(address);

    m_thread = std::thread([this] { serve(); });
}

TKeepAliveServer::~TKeepAliveServer() {
    // A connection of our own wakes the accept loop, which then sees the flag.
    m_stopping = true;
    if (BIO* const wakeUp = BIO_new_connect(("127.0.0.1:" + m_port.toStdString()).c_str())) {
        BIO_do_connect(wakeUp);
        BIO_free_all(wakeUp);
    }
    // The join returns only after serveRequests() has let go of its client, so clients should have
    // closed their connections by now. The acceptor and context are freed after it because the
    // thread uses both.
    m_thread.join();
    BIO_free_all(m_acceptor);
    SSL_CTX_free(m_context);
}

QString TKeepAliveServer::baseUrl() const { return QStringLiteral("https://127.0.0.1:") + m_port; }

QString TKeepAliveServer::caFile() const { return TTestCertificates::shared().caFile(); }

void TKeepAliveServer::serve() {
    while (BIO_do_accept(m_acceptor) > 0) {
        // Popping takes the new connection off the acceptor's chain, so that the next
        // BIO_do_accept() waits for another client, and makes this loop its owner.
        BIO* const connection = BIO_pop(m_acceptor);
        if (m_stopping) {
            BIO_free_all(connection);
            return;
        }
        ++m_connections;
        serveRequests(connection);
    }
}

void TKeepAliveServer::serveRequests(BIO* connection) {
    SSL* const ssl = SSL_new(m_context);
    if (ssl == nullptr) {
        BIO_free_all(connection);
        return;
    }
    SSL_set_bio(ssl, connection, connection);
    if (SSL_accept(ssl) == 1) {
        if (SSL_session_reused(ssl) == 1)
            ++m_resumedSessions;
        std::string received;
        char buffer[4096];
        for (;;) {
            const std::size_t headEnd = received.find("\r\n\r\n");
            if (headEnd != std::string::npos) {
                // With the head ending at 120 and a Content-Length of 10, the request takes 120 +
                // 4 + 10 = 134 bytes; with 130 received, the loop reads on.
                const std::size_t requestEnd = headEnd + 4 + contentLength(received.substr(0, headEnd));
                if (received.size() >= requestEnd) {
                    // Only this request is dropped. Bytes of a following one stay, and are checked
                    // before the next read, which could otherwise block on a request that is
                    // already here.
                    received.erase(0, requestEnd);
                    ++m_requests;
                    if (SSL_write(ssl, kAnswer.data(), static_cast<int>(kAnswer.size())) <= 0)
                        break;
                    continue;
                }
            }
            const int length = SSL_read(ssl, buffer, sizeof buffer);
            if (length <= 0)
                break;
            received.append(buffer, static_cast<std::size_t>(length));
        }
        // Without a proper close the session would count as broken and not
        // be offered for resumption.
        SSL_shutdown(ssl);
    }
    SSL_free(ssl); // frees the connection too
}
