/*
 * Sorts failed requests into Transient and Final, by transfer fault or by HTTP status; whatever is
 * not listed as passing is Final.
 */
#include "register/RequestFailureKind.h"

TRequestFailure::TKind failureKindOfTransfer(TTransferFault fault) {
    switch (fault) {
    case TTransferFault::HostNotFound:
    case TTransferFault::ConnectionRefused:
    case TTransferFault::ConnectionBroken:
    case TTransferFault::TimedOut:
        return TRequestFailure::TKind::Transient;
    case TTransferFault::Tls:
    case TTransferFault::TooManyRedirects:
    case TTransferFault::AnswerTooLarge:
    case TTransferFault::BadAddress:
    case TTransferFault::Other:
        break;
    }
    return TRequestFailure::TKind::Final;
}

// 429 and 503 give Transient; 404 gives Final, and so does 600, just past the range.
TRequestFailure::TKind failureKindOfStatus(long status) {
    const bool transient = status == 429 || (status >= 500 && status <= 599);
    return transient ? TRequestFailure::TKind::Transient : TRequestFailure::TKind::Final;
}
