#pragma once

#include "register/TRequestFailure.h"

// Why a transfer ended without an answer, in the terms that decide whether
// sending the request again may help.
enum class TTransferFault {
    HostNotFound,
    ConnectionRefused,
    // The connection broke off, or the body came shorter than announced.
    ConnectionBroken,
    TimedOut,
    // A refused certificate or TLS version.
    Tls,
    TooManyRedirects,
    // Over the size limit, or more than memory holds.
    AnswerTooLarge,
    BadAddress,
    Other,
};

// The one rule of what may pass later, for the client and for whatever stands
// in for it in tests: no answer for a network reason, or an answer of 429 or
// 5xx (the register is busy or down for a while). The rest would fail again.
TRequestFailure::TKind failureKindOfTransfer(TTransferFault fault);
TRequestFailure::TKind failureKindOfStatus(long status);
