#pragma once

#include "platform/TFailure.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <curl/curl.h>

// How a request ended without a successful answer, as libcurl told it.
struct TTransferEnd {
    // The transfer's result; CURLE_OK when an answer came, whose status then decides.
    CURLcode code = CURLE_OK;
    long status = 0;
    // The final answer's status line, when one came.
    QByteArray statusLine;
    // libcurl's text for the failure.
    QString detail;
    // A fatal TLS alert went one way or the other during the handshake: the
    // two sides refused each other, rather than the connection breaking.
    bool tlsAlert = false;
    // The size cap, for the message of an answer over it.
    qint64 maxResponseBytes = 0;
};

// A request that got no successful answer. A transient failure may pass when
// the request is sent again later: no answer came, for a reason other than a
// refusal in the TLS handshake (a refused or broken connection, a handshake
// cut off without an alert, a body cut short, a time-out), or the answer was
// 429 or a 5xx status. A cancelled request was cut off on purpose (a stop)
// and is no failure of the register's. Everything else (other statuses, too
// many redirects, a TLS alert, a refused certificate) is final.
class TRequestFailure : public TFailure {
public:
    enum class TKind { Transient, Final, Cancelled };

    TRequestFailure(const QString& message, TKind kind) : TFailure(message), m_kind(kind) {}

    // The message and the kind for what libcurl told; the one place that
    // decides them, for the client and for anything that stands in for it.
    static TRequestFailure fromTransfer(const TTransferEnd& end);

    TKind kind() const noexcept { return m_kind; }
    bool isTransient() const noexcept { return m_kind == TKind::Transient; }
    bool isCancelled() const noexcept { return m_kind == TKind::Cancelled; }

private:
    TKind m_kind;
};
