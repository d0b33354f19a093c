#pragma once

#include "register/TJsonReader.h"

#include <QByteArray>
#include <QString>

// A response as it came: the body's bytes and the Content-Type they came with.
struct TRegisterResponse {
    QByteArray body;
    QByteArray contentType;

    // What TRegisterTransport::postForDocument() would have made of it.
    TJsonDocument document() const;
};

// What the run and the SRO loader need of the HTTP client: one POST at a time.
// The real one is a lease on the application's THttpClient; tests may script one.
class TRegisterTransport {
public:
    virtual ~TRegisterTransport() = default;

    // Sends one POST with the body exactly as given and returns the decoded
    // response text. Throws TFailure with a message for the user's log.
    virtual QString post(const QString& address, const QByteArray& body, const QByteArray& contentType) = 0;

    // The same POST with its response parsed as JSON: what
    // TJsonDocument::parse() makes of post()'s text. A client that holds the
    // response's bytes may parse them without decoding them first.
    virtual TJsonDocument postForDocument(const QString& address, const QByteArray& body,
                                          const QByteArray& contentType) {
        return TJsonDocument::parse(post(address, body, contentType));
    }

    // The same POST with its response left unparsed, so the caller may parse
    // it elsewhere (on another thread). A client that holds the response's
    // bytes hands them over as they came.
    virtual TRegisterResponse postForResponse(const QString& address, const QByteArray& body,
                                              const QByteArray& contentType) {
        return {post(address, body, contentType).toUtf8(), QByteArrayLiteral("application/json; charset=utf-8")};
    }

    virtual void setUserAgent(const QByteArray& userAgent) = 0;
};
