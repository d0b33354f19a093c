#pragma once

#include "register/TJsonReader.h"

#include <QByteArray>
#include <QString>

#include <atomic>

// A response as it came: the body's bytes and the Content-Type they came with.
struct TRegisterResponse {
    QByteArray body;
    QByteArray contentType;

    // The body decoded by the charset its Content-Type names.
    QString text() const;
    // The body parsed as JSON: the document that parsing text() gives.
    TJsonDocument document() const;
    // The same document, when it is the register's answer: a JSON object
    // with a "data" member (null too). Anything else (a maintenance page, an
    // empty body, {"error": ...}) throws a transient TRequestFailure, as a
    // server that cannot answer now. A cancel flag set during the read ends
    // it, and the answer then fails alike: the caller looks at its flag.
    TJsonDocument registerDocument(const std::atomic<bool>* cancel = nullptr) const;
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

    // From now on, a request in flight when the flag is set is cut off at
    // once and throws a cancelled TRequestFailure; null: never. The flag must
    // outlive its use. A transport whose requests never wait (a scripted
    // one) may ignore it.
    virtual void cancelWhen(const std::atomic<bool>* flag) { static_cast<void>(flag); }
};
