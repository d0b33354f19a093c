#include "register/TRequestFailure.h"

TRequestFailure TRequestFailure::fromTransfer(const TTransferEnd& end) {
    if (end.code == CURLE_OK) {
        const bool transient = end.status == 429 || (end.status >= 500 && end.status <= 599);
        return TRequestFailure(
            end.statusLine.isEmpty() ? QStringLiteral("HTTP %1").arg(end.status) : QString::fromLatin1(end.statusLine),
            transient ? TKind::Transient : TKind::Final);
    }
    switch (end.code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return TRequestFailure(QStringLiteral("Запрос прерван"), TKind::Cancelled);
    case CURLE_TOO_MANY_REDIRECTS:
        return TRequestFailure(QStringLiteral("Слишком много перенаправлений"), TKind::Final);
    case CURLE_OUT_OF_MEMORY:
        return TRequestFailure(QStringLiteral("Недостаточно памяти для ответа сервера"), TKind::Final);
    case CURLE_FILESIZE_EXCEEDED:
        return TRequestFailure(QStringLiteral("Ответ сервера слишком велик: больше %1 байт").arg(end.maxResponseBytes),
                               TKind::Final);
    case CURLE_COULDNT_RESOLVE_HOST:
        return TRequestFailure(QStringLiteral("Не удалось найти сервер по имени: %1").arg(end.detail),
                               TKind::Transient);
    case CURLE_COULDNT_CONNECT:
        return TRequestFailure(QStringLiteral("Не удалось подключиться к серверу: %1").arg(end.detail),
                               TKind::Transient);
    case CURLE_OPERATION_TIMEDOUT:
        return TRequestFailure(QStringLiteral("Превышено время ожидания ответа: %1").arg(end.detail),
                               TKind::Transient);
    case CURLE_SSL_CONNECT_ERROR:
        // A server that sheds load resets or closes the connection in the
        // middle of the handshake; one that refuses us says so in an alert.
        if (!end.tlsAlert)
            return TRequestFailure(QStringLiteral("Соединение с сервером прервано: %1").arg(end.detail),
                                   TKind::Transient);
        return TRequestFailure(QStringLiteral("Ошибка TLS: %1").arg(end.detail), TKind::Final);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return TRequestFailure(QStringLiteral("Ошибка TLS: %1").arg(end.detail), TKind::Final);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return TRequestFailure(QStringLiteral("Соединение с сервером прервано: %1").arg(end.detail),
                               TKind::Transient);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return TRequestFailure(QStringLiteral("Неверный адрес запроса: %1").arg(end.detail), TKind::Final);
    default:
        return TRequestFailure(QStringLiteral("Ошибка HTTP-запроса: %1").arg(end.detail), TKind::Final);
    }
}
