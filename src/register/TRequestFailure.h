#pragma once

#include "platform/TFailure.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

#include <curl/curl.h>

// How a request ended without a successful answer: what libcurl told, and
// what the transfer saw of the last answer, which tells apart failures that
// libcurl gives one code.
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

    // The address last asked, after any redirects, and whether a request
    // went out at all.
    QString lastAddress;
    bool requestSent = false;
    // Header bytes of the last answer that the header callback saw (its
    // status line and the whole lines after it); 0: no status line came.
    qint64 answerHeaderBytes = 0;
    // That answer's headers ended (their empty line came).
    bool answerHeadersEnded = false;
    // An allocation of ours failed while the answer came in.
    bool allocationFailed = false;
    // An answer from an https address sent the request on to this http
    // address, which was not followed.
    QByteArray refusedRedirect;
    // The final answer's Retry-After and Date values as sent, and when it
    // came by this computer's clock. A Retry-After date counts from the
    // answer's Date, so a computer clock that is off does not change the wait.
    QByteArray retryAfter;
    QByteArray date;
    QDateTime receivedAt;
};

// A request that got no successful answer. A transient failure may pass when
// the request is sent again later: no answer came, for a reason other than a
// refusal in the TLS handshake (a refused or broken connection, a handshake
// cut off without an alert, a body cut short, a time-out, an answer that was
// not HTTP), or the answer was 429 or a 5xx status. A cancelled request was
// cut off on purpose (a stop) and is no failure of the register's. Everything
// else (other statuses, too many redirects, a TLS alert, a refused
// certificate, a header or body over the limits, a redirect to plain http)
// is final.
class TRequestFailure : public TFailure {
public:
    enum class TKind { Transient, Final, Cancelled };

    // What went wrong, as the user is told it; each cause has one text.
    enum class TCause {
        NameNotFound,
        NoConnection,
        ConnectionBroken,
        TimedOut,
        TlsRefused,
        CertificateRefused,
        TooManyRedirects,
        NotHttp,
        HeaderTooLong,
        AnswerTooLarge,
        DowngradeRefused,
        OutOfMemory,
        BadAddress,
        ErrorStatus,
        Cancelled,
        Other,
    };

    TRequestFailure(const QString& message, TKind kind) : TFailure(message), m_kind(kind) {}

    // The message and the kind for what libcurl told; the one place that
    // decides them, for the client and for anything that stands in for it.
    static TRequestFailure fromTransfer(const TTransferEnd& end);

    // What happened in plain words, then what the user may try; the message
    // of a failure of that cause is this text, with libcurl's detail in
    // brackets after it. Empty for an error status, whose message is the
    // status line.
    static QString describe(TCause cause);

    TKind kind() const noexcept { return m_kind; }
    // The answer's HTTP status, for an error status; 0 otherwise.
    long status() const noexcept { return m_status; }
    TCause cause() const noexcept { return m_cause; }
    bool isTransient() const noexcept { return m_kind == TKind::Transient; }
    bool isCancelled() const noexcept { return m_kind == TKind::Cancelled; }
    // How long the server asked to wait before asking again (a 429 or 503
    // with Retry-After); none when it named no delay.
    std::optional<std::chrono::seconds> retryAfter() const noexcept { return m_retryAfter; }

private:
    TRequestFailure(TCause cause, TKind kind, const QString& detail);

    TKind m_kind;
    TCause m_cause = TCause::Other;
    long m_status = 0;
    std::optional<std::chrono::seconds> m_retryAfter;
};
