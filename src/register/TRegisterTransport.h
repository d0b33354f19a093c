#pragma once

#include <QByteArray>
#include <QString>

// What the run and the SRO loader need of the HTTP client: one POST at a time.
// The real one is a lease on the application's THttpClient; tests may script one.
class TRegisterTransport {
public:
    virtual ~TRegisterTransport() = default;

    // Sends one POST with the body exactly as given and returns the decoded
    // response text. Throws TFailure with a message for the user's log.
    virtual QString post(const QString& address, const QByteArray& body, const QByteArray& contentType) = 0;

    virtual void setUserAgent(const QByteArray& userAgent) = 0;
};
