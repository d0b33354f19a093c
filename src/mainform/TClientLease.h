#pragma once

#include "register/THttpClient.h"
#include "register/TRegisterTransport.h"

#include <memory>

// A lease on the window's HTTP client that also keeps the client alive. The
// run's worker or an SRO list request may still be using the client when the
// window that made it is destroyed.
class TClientLease final : public TRegisterTransport {
public:
    // Null while another lease on the client is alive.
    static std::unique_ptr<TClientLease> tryAcquire(const std::shared_ptr<THttpClient>& client);

    TClientLease(const TClientLease&) = delete;
    TClientLease& operator=(const TClientLease&) = delete;

    QString post(const QString& address, const QByteArray& body, const QByteArray& contentType) override;
    void setUserAgent(const QByteArray& userAgent) override;

private:
    TClientLease(std::shared_ptr<THttpClient> client, std::unique_ptr<THttpClient::TLease> lease);

    // Declared in this order so that the lease ends before the client it refers to.
    std::shared_ptr<THttpClient> m_client;
    std::unique_ptr<THttpClient::TLease> m_lease;
};
