#pragma once

#include "register/TJsonReader.h"

#include <QByteArray>
#include <QString>

#include <functional>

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

    // The same POST with its response left unparsed, and a piece of the
    // caller's own work to do on the way: `whileWaiting` runs once, while the
    // register works on the request where the transport can tell that moment,
    // else before the call returns or throws. What it throws is thrown on.
    virtual TRegisterResponse postForResponse(const QString& address, const QByteArray& body,
                                              const QByteArray& contentType,
                                              const std::function<void()>& whileWaiting) {
        if (whileWaiting) {
            whileWaiting();
        }
        return {post(address, body, contentType).toUtf8(), QByteArrayLiteral("application/json; charset=utf-8")};
    }

    virtual void setUserAgent(const QByteArray& userAgent) = 0;
};
