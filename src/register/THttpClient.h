#pragma once

#include "register/TRegisterTransport.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <memory>

struct THttpClientSettings {
    // Empty: the system's trusted roots. Tests name their own CA file.
    QString caFile;
    int connectTimeoutSeconds = 30;
    // A request fails when no data arrives for this long.
    int stallTimeoutSeconds = 60;
    // A larger response fails rather than filling memory; far above any page
    // the register sends.
    qint64 maxResponseBytes = qint64{64} * 1024 * 1024;
};

// The application's one HTTP client (the window's IdHTTP1), over libcurl:
// HTTP/1.0 request line, "Connection: keep-alive", yet a fresh connection (and
// TLS handshake, resumed where the server allows) for every POST; TLS 1.2
// only, verified peer and host; in-memory cookies for the client's life; no
// proxy; redirects as the register client must follow them.
//
// It can be used by one caller at a time only, and the type makes that so:
// requests go through a lease, and there is at most one lease at a time.
class THttpClient {
public:
    explicit THttpClient(THttpClientSettings settings = {});
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // The sole user of the client until the lease is destroyed. Any thread
    // may hold it, one thread at a time.
    class TLease final : public TRegisterTransport {
    public:
        ~TLease() override;
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;

        QString post(const QString& address, const QByteArray& body, const QByteArray& contentType) override;
        TJsonDocument postForDocument(const QString& address, const QByteArray& body,
                                      const QByteArray& contentType) override;
        TRegisterResponse postForResponse(const QString& address, const QByteArray& body,
                                          const QByteArray& contentType,
                                          const std::function<void()>& whileWaiting) override;
        void setUserAgent(const QByteArray& userAgent) override;

    private:
        friend class THttpClient;
        explicit TLease(THttpClient& client) : m_client(client) {}
        THttpClient& m_client;
    };

    // Null while another lease is alive.
    std::unique_ptr<TLease> tryAcquire();

private:
    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
    std::atomic<bool> m_leased{false};
};
