#pragma once

#include "platform/TFailure.h"

// A request that got no successful answer. A transient failure may pass when
// the request is sent again later: no answer came, for a reason other than
// the certificate or the TLS version (a refused or broken connection, a body
// cut short, a time-out), or the answer was 429 or a 5xx status. Everything
// else (other statuses, too many redirects, a refused certificate) is final.
class TRequestFailure : public TFailure {
public:
    enum class TKind { Transient, Final };

    TRequestFailure(const QString& message, TKind kind) : TFailure(message), m_kind(kind) {}

    bool isTransient() const noexcept { return m_kind == TKind::Transient; }

private:
    TKind m_kind;
};
