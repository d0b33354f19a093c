#pragma once

#include "register/TJsonReader.h"

#include <QByteArray>
#include <QString>

// A response as it came: the body's bytes and the Content-Type they came with.
struct TRegisterResponse {
    QByteArray body;
    QByteArray contentType;

    // The body decoded by the charset its Content-Type names.
    QString text() const;
    // The body parsed as JSON: the document that parsing text() gives.
    TJsonDocument document() const;
};

// What the run and the SRO loader need of the HTTP client: one POST at a time.
// The program's one implementation is THttpClient::TLease; run tests script one.
class TRegisterTransport {
public:
    virtual ~TRegisterTransport() = default;

    // Sends one POST with the body as given. Throws TFailure with a message
    // for the user's log when no successful answer comes.
    virtual TRegisterResponse post(const QString& address, const QByteArray& body, const QByteArray& contentType) = 0;

    virtual void setUserAgent(const QByteArray& userAgent) = 0;
};
