/*
 * Joins a lease to a shared reference to its client and forwards each transport call to the lease.
 */
#include "mainform/TClientLease.h"

std::unique_ptr<TClientLease> TClientLease::tryAcquire(const std::shared_ptr<THttpClient>& client) {
    std::unique_ptr<THttpClient::TLease> lease = client->tryAcquire();
    if (!lease) {
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach, hence the plain new.
    return std::unique_ptr<TClientLease>(new TClientLease(client, std::move(lease)));
}

TClientLease::TClientLease(std::shared_ptr<THttpClient> client, std::unique_ptr<THttpClient::TLease> lease)
    : m_client(std::move(client)), m_lease(std::move(lease)) {}

QString TClientLease::post(const QString& address, const QByteArray& body, const QByteArray& contentType) {
    return m_lease->post(address, body, contentType);
}

void TClientLease::setUserAgent(const QByteArray& userAgent) { m_lease->setUserAgent(userAgent); }
