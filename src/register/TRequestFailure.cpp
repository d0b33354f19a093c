#include "register/TRequestFailure.h"

#include <QLocale>

#include <algorithm>

namespace {

using TCause = TRequestFailure::TCause;

// libcurl 7.88 refuses a response header line over 100 KiB and all of an
// answer's headers over 300 KiB; the line that crosses the second limit is
// never handed to the header callback, so the callback has seen at least
// this much.
constexpr qint64 kHeadersSeenOverLimit = (300 - 100) * 1024;

// Longer than any wait that can matter; keeps the arithmetic in range.
constexpr qint64 kLongestDelaySeconds = qint64{365} * 24 * 3600;

bool isHttpAddress(const QString& address) {
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// An HTTP date as servers send it today ("Sun, 06 Nov 1994 08:49:37 GMT");
// invalid for anything else.
QDateTime httpDate(const QByteArray& value) {
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(value.trimmed()),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    date.setTimeSpec(Qt::UTC);
    return date;
}

// Retry-After is whole seconds or an HTTP date; a date in the past asks for
// no wait. Anything else names no delay.
std::optional<std::chrono::seconds> retryDelay(const TTransferEnd& end) {
    const QByteArray& value = end.retryAfter;
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.begin(), text.end(), [](char digit) { return digit >= '0' && digit <= '9'; })) {
        qint64 seconds = 0;
        for (const char digit : text) {
            seconds = std::min(seconds * 10 + (digit - '0'), kLongestDelaySeconds);
        }
        return std::chrono::seconds(seconds);
    }
    const QDateTime date = httpDate(text);
    const QDateTime answerDate = httpDate(end.date);
    const QDateTime answeredAt = answerDate.isValid() ? answerDate : end.receivedAt;
    if (!date.isValid() || !answeredAt.isValid())
        return std::nullopt;
    return std::chrono::seconds(std::clamp(answeredAt.secsTo(date), qint64{0}, kLongestDelaySeconds));
}

TCause causeOfTransfer(const TTransferEnd& end) {
    if (end.allocationFailed)
        return TCause::OutOfMemory;
    if (!end.refusedRedirect.isEmpty())
        return TCause::DowngradeRefused;
    switch (end.code) {
    case CURLE_ABORTED_BY_CALLBACK:
        return TCause::Cancelled;
    case CURLE_TOO_MANY_REDIRECTS:
        return TCause::TooManyRedirects;
    case CURLE_OUT_OF_MEMORY:
        // libcurl's header buffer is what grows with what the server sends
        // between the request and the end of the answer's headers; anywhere
        // else, memory ran out for real.
        return end.requestSent && !end.answerHeadersEnded ? TCause::HeaderTooLong : TCause::OutOfMemory;
    case CURLE_FILESIZE_EXCEEDED:
        return TCause::AnswerTooLarge;
    case CURLE_COULDNT_RESOLVE_HOST:
        return TCause::NameNotFound;
    case CURLE_COULDNT_CONNECT:
        return TCause::NoConnection;
    case CURLE_OPERATION_TIMEDOUT:
        return TCause::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
        // A server that sheds load resets or closes the connection in the
        // middle of the handshake; one that refuses us says so in an alert.
        return end.tlsAlert ? TCause::TlsRefused : TCause::ConnectionBroken;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        return TCause::CertificateRefused;
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return TCause::TlsRefused;
    case CURLE_RECV_ERROR:
        if (!end.answerHeadersEnded && end.answerHeaderBytes > kHeadersSeenOverLimit)
            return TCause::HeaderTooLong;
        return TCause::ConnectionBroken;
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return TCause::ConnectionBroken;
    case CURLE_WEIRD_SERVER_REPLY:
        return TCause::NotHttp;
    case CURLE_UNSUPPORTED_PROTOCOL:
        // An http or https address was asked and what came back was not an
        // HTTP answer (no status line, or one that cannot be read); a
        // redirect to another scheme leaves that scheme as the last address.
        return isHttpAddress(end.lastAddress) ? TCause::NotHttp : TCause::BadAddress;
    case CURLE_URL_MALFORMAT:
        return TCause::BadAddress;
    default:
        return TCause::Other;
    }
}

TRequestFailure::TKind kindOf(TCause cause) {
    switch (cause) {
    case TCause::NameNotFound:
    case TCause::NoConnection:
    case TCause::ConnectionBroken:
    case TCause::TimedOut:
    case TCause::NotHttp:
        return TRequestFailure::TKind::Transient;
    case TCause::Cancelled:
        return TRequestFailure::TKind::Cancelled;
    default:
        return TRequestFailure::TKind::Final;
    }
}

} // namespace

QString TRequestFailure::describe(TCause cause) {
    const QString checkConnection = QStringLiteral(
        "Проверьте подключение к интернету; если в вашей сети выход в интернет идёт только через прокси-сервер, "
        "попросите администратора открыть программе прямой доступ к серверу реестра");
    const QString tryLater = QStringLiteral(
        "Проверьте подключение к интернету; если оно в порядке, сервер, вероятно, перегружен\u00A0— попробуйте позже");
    const QString checkClock = QStringLiteral(
        "Проверьте дату и время на компьютере; если антивирус проверяет HTTPS-соединения, отключите эту проверку "
        "для сервера реестра или добавьте сервер в исключения");
    const QString checkAddress = QStringLiteral("Проверьте ссылку в списке ссылок; если она верная, попробуйте позже");
    switch (cause) {
    case TCause::NameNotFound:
        return QStringLiteral("Не удалось найти сервер по имени. ") + checkConnection;
    case TCause::NoConnection:
        return QStringLiteral("Не удалось подключиться к серверу. ") + checkConnection;
    case TCause::ConnectionBroken:
        return QStringLiteral("Соединение с сервером прервано. ") + tryLater;
    case TCause::TimedOut:
        return QStringLiteral("Превышено время ожидания ответа сервера. ") + tryLater;
    case TCause::TlsRefused:
        return QStringLiteral("Не удалось установить защищённое соединение с сервером. ") + checkClock;
    case TCause::CertificateRefused:
        return QStringLiteral("Сертификат сервера не прошёл проверку. ") + checkClock;
    case TCause::TooManyRedirects:
        return QStringLiteral("Слишком много перенаправлений: сервер отправляет запрос по кругу. ") + checkAddress;
    case TCause::NotHttp:
        return QStringLiteral("Сервер ответил не так, как отвечает реестр (это не HTTP-ответ). Так бывает, когда "
                              "сервер перегружен или прокси-сервер либо антивирус на пути к нему искажает ответы; "
                              "попробуйте позже");
    case TCause::HeaderTooLong:
        return QStringLiteral("Слишком длинный заголовок ответа: так сервер реестра не отвечает. ") + checkAddress;
    case TCause::AnswerTooLarge:
        return QStringLiteral("Ответ сервера слишком велик: таких ответов сервер реестра не присылает. ") +
               checkAddress;
    case TCause::DowngradeRefused:
        return QStringLiteral("Сервер перенаправил запрос с защищённого адреса (https) на незащищённый (http); "
                              "программа не отправляет запросы без защиты. Проверьте ссылку в списке ссылок");
    case TCause::OutOfMemory:
        return QStringLiteral("Недостаточно памяти для ответа сервера. Закройте другие программы и попробуйте снова");
    case TCause::BadAddress:
        return QStringLiteral("По этой ссылке нельзя обратиться к реестру. Проверьте ссылку в списке ссылок");
    case TCause::ErrorStatus:
        return {};
    case TCause::Cancelled:
        return QStringLiteral("Запрос прерван");
    case TCause::Other:
        break;
    }
    return QStringLiteral("Запрос к серверу не удался. Попробуйте позже");
}

TRequestFailure::TRequestFailure(TCause cause, TKind kind, const QString& detail)
    : TFailure(detail.isEmpty() ? describe(cause) : describe(cause) + QStringLiteral(" (") + detail + QLatin1Char(')')),
      m_kind(kind), m_cause(cause) {}

TRequestFailure TRequestFailure::fromTransfer(const TTransferEnd& end) {
    if (end.code == CURLE_OK && end.refusedRedirect.isEmpty()) {
        const bool transient = end.status == 429 || (end.status >= 500 && end.status <= 599);
        TRequestFailure failure(end.statusLine.isEmpty() ? QStringLiteral("HTTP %1").arg(end.status)
                                                         : QString::fromLatin1(end.statusLine),
                                transient ? TKind::Transient : TKind::Final);
        failure.m_cause = TCause::ErrorStatus;
        failure.m_status = end.status;
        if (end.status == 429 || end.status == 503)
            failure.m_retryAfter = retryDelay(end);
        return failure;
    }
    const TCause cause = causeOfTransfer(end);
    QString detail = end.detail;
    if (cause == TCause::AnswerTooLarge)
        detail = QStringLiteral("больше %1 байт").arg(end.maxResponseBytes);
    else if (cause == TCause::DowngradeRefused)
        detail = QString::fromLatin1(end.refusedRedirect);
    else if (cause == TCause::Cancelled)
        detail.clear();
    return TRequestFailure(cause, kindOf(cause), detail);
}
