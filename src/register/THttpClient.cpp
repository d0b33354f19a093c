#include "register/THttpClient.h"

#include "platform/TFailure.h"
#include "platform/Trim.h"
#include "register/RegisterApi.h"
#include "register/TRequestFailure.h"
#include "register/TTrustStore.h"

#ifdef _WIN32
#include "register/EmbeddedRootBundle.h"
#endif

#include <QDateTime>
#include <QList>

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

namespace {

constexpr long kMaxRedirects = 14;
constexpr qsizetype kKeptResponseCapacity = 1024 * 1024;
// The longest a transfer waits before libcurl looks at it again (and asks
// whether to cut it off): a stop takes effect within this.
constexpr int kCancelCheckMilliseconds = 20;

struct TCurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct TCurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};

struct TCurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using TCurlList = std::unique_ptr<curl_slist, TCurlListDeleter>;

QString curlText(const char* text) { return QString::fromLocal8Bit(text); }

bool startsWithAnyCase(QByteArrayView text, QByteArrayView prefix) {
    return text.size() >= prefix.size() && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// Where a TLS context of ours keeps the flag its info callback sets.
int tlsAlertIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// OpenSSL's report of the handshake's steps: a fatal alert, sent or received,
// is noted.
void noteTlsAlert(const SSL* ssl, int where, int alert) {
    if ((where & SSL_CB_ALERT) == 0 || (alert >> 8) != SSL3_AL_FATAL)
        return;
    if (auto* seen = static_cast<bool*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), tlsAlertIndex())))
        *seen = true;
}

} // namespace

// The one easy handle lives as long as the client, so the TLS session cache
// and the cookies carry over from request to request. It is driven through a
// multi handle of its own (which keeps the loaded CA store), so that a
// transfer is looked at often enough to be cut off at once. libcurl keeps
// pointers into this object (error buffer, callback data, body), hence it
// never moves.
struct THttpClient::TImpl {
    explicit TImpl(THttpClientSettings settings);
    TImpl(const TImpl&) = delete;
    TImpl& operator=(const TImpl&) = delete;

    TRegisterResponse post(const QString& address, const QByteArray& body, const QByteArray& contentType,
                           const std::atomic<bool>* cancel);
    void setUserAgent(const QByteArray& userAgent);

    // Set while a lease is alive.
    std::atomic<bool> leased{false};

private:
    void useHeaders(const QByteArray& contentType);
    void emptyResponse();
    template <typename TValue>
    void set(CURLoption option, TValue value);
    QByteArray wireContentType(const QByteArray& contentType);
    TCurlList requestHeaders(const QByteArray& contentType) const;
    CURLcode transfer();
    void trustRoots();
    void trustFallbackRoots();
    void noteRootsRead() const;
    bool canFallBack() const;
    CURLcode perform();
    [[noreturn]] void failTransfer(CURLcode code);
    [[noreturn]] void failMulti(CURLMcode code) const;
    static CURLcode prepareTlsContext(CURL* handle, void* context, void* self);

    static size_t receiveBody(char* data, size_t size, size_t count, void* self);
    static size_t receiveHeader(char* data, size_t size, size_t count, void* self);
    void noteHeader(QByteArrayView line);
    bool redirectsToPlainHttp(QByteArrayView location) const;
    TTransferEnd transferEnd(CURLcode code) const;
    static int checkCancel(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    const THttpClientSettings m_settings;
    std::unique_ptr<CURLM, TCurlMultiDeleter> m_multi;
    std::unique_ptr<CURL, TCurlDeleter> m_handle;
    std::array<char, CURL_ERROR_SIZE> m_errorText{};
    TCurlList m_headers;
    // The Content-Type m_headers carry, and the type the caller gave for it:
    // the list is made anew only when they change.
    QByteArray m_headersContentType;
    QByteArray m_headersGivenContentType;
    QByteArray m_keptCharset;
    QByteArray m_body;
    // The roots of rootBundle (and, after a fallback, the system's store);
    // null where libcurl reads caFile or the system's bundle itself.
    std::unique_ptr<TTrustStore> m_trust;
    bool m_fallbackTrusted = false;

    // One transfer's answer; the status line is the last one seen, which is
    // the final answer's after redirects and informational answers.
    QByteArray m_response;
    QByteArray m_statusLine;
    bool m_responseTooLarge = false;
    // What the header callback saw of the latest answer, for telling apart
    // failures that libcurl gives one code.
    long m_answerStatus = 0;
    qint64 m_answerHeaderBytes = 0;
    bool m_answerHeadersEnded = false;
    QByteArray m_retryAfter;
    QByteArray m_date;
    // An https answer sent the request on to this http address.
    QByteArray m_refusedRedirect;
    // Set by OpenSSL's info callback on this thread while the transfer runs.
    bool m_tlsAlert = false;
    // The cancel flag the latest POST came with; null: none.
    const std::atomic<bool>* m_cancel = nullptr;
    // What a callback could not do; nothing may unwind through libcurl, so
    // the callback stops the transfer and the failure is thrown after it.
    std::exception_ptr m_callbackFailure;
};

THttpClient::TImpl::TImpl(THttpClientSettings settings)
    : m_settings(std::move(settings)), m_multi(curl_multi_init()), m_handle(curl_easy_init()) {
    if (!m_multi || !m_handle || tlsAlertIndex() < 0)
        throw TFailure(QStringLiteral("Не удалось подготовить соединение с реестром (HTTP-клиент не создан)"));

    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_ERRORBUFFER, m_errorText.data());
    set(CURLOPT_WRITEFUNCTION, &TImpl::receiveBody);
    set(CURLOPT_WRITEDATA, this);
    set(CURLOPT_HEADERFUNCTION, &TImpl::receiveHeader);
    set(CURLOPT_HEADERDATA, this);
    set(CURLOPT_XFERINFOFUNCTION, &TImpl::checkCancel);
    set(CURLOPT_XFERINFODATA, this);
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_PROTOCOLS_STR, "http,https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

    set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // Every POST opens a connection of its own although the request asks for
    // keep-alive; the session cache of the long-lived handle still spares the
    // full handshake where the server resumes sessions.
    set(CURLOPT_FRESH_CONNECT, 1L);
    set(CURLOPT_FORBID_REUSE, 1L);
    set(CURLOPT_FOLLOWLOCATION, 1L);
    set(CURLOPT_MAXREDIRS, kMaxRedirects);
    // 307 and 308 keep the POST anyway; 303 turns into a GET without body.
    set(CURLOPT_POSTREDIR, static_cast<long>(CURL_REDIR_POST_301 | CURL_REDIR_POST_302));
    set(CURLOPT_COOKIEFILE, "");
    // An empty proxy also overrides the *_proxy environment variables.
    set(CURLOPT_PROXY, "");
    set(CURLOPT_NOPROXY, "*");

    set(CURLOPT_SSLVERSION,
        static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    set(CURLOPT_SSL_CTX_FUNCTION, &TImpl::prepareTlsContext);
    set(CURLOPT_SSL_CTX_DATA, this);
    trustRoots();

    set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_settings.connectTimeoutSeconds));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_settings.stallTimeoutSeconds));
    set(CURLOPT_TIMEOUT, static_cast<long>(m_settings.totalTimeoutSeconds));
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_settings.maxResponseBytes));

    setUserAgent(apiBytes(RegisterHeaders::ClientUserAgent));
}

void THttpClient::TImpl::trustRoots() {
    if (m_settings.rootBundle.isEmpty()) {
        if (!m_settings.caFile.isEmpty())
            set(CURLOPT_CAINFO, m_settings.caFile.toLocal8Bit().constData());
        // With a CA directory besides the CA file, libcurl loads the file
        // again for every connection; with the file alone it keeps the loaded
        // store for the handle's life. The system bundle holds the
        // directory's roots.
#if LIBCURL_VERSION_NUM >= 0x075400
        const char* caBundle = nullptr;
        if (curl_easy_getinfo(m_handle.get(), CURLINFO_CAINFO, &caBundle) == CURLE_OK && caBundle != nullptr)
            set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
#endif
        return;
    }
    // libcurl is given no roots to read: it fills each context's store after
    // the context callback has put the client's store in its place, so it
    // finds the client's store and adds nothing to it. Nor may it keep that
    // store for other contexts in a cache of its own.
    set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
    m_trust = std::make_unique<TTrustStore>();
    m_trust->addRoots(m_settings.rootBundle);
    noteRootsRead();
}

void THttpClient::TImpl::trustFallbackRoots() {
    if (!m_settings.fallbackRootsForTests.isEmpty()) {
        m_trust->addRoots(m_settings.fallbackRootsForTests);
        noteRootsRead();
    }
    if (m_settings.fallbackToSystemStore) {
        m_trust->addSystemStore();
        noteRootsRead();
    }
}

void THttpClient::TImpl::noteRootsRead() const {
    if (m_settings.rootsReadForTests)
        m_settings.rootsReadForTests();
}

// libcurl makes a TLS context for every connection: it gets the alert watch
// and, where the client keeps its own roots, their store.
CURLcode THttpClient::TImpl::prepareTlsContext(CURL* /*handle*/, void* context, void* self) {
    auto& impl = *static_cast<TImpl*>(self);
    auto* const tlsContext = static_cast<SSL_CTX*>(context);
    if (SSL_CTX_set_ex_data(tlsContext, tlsAlertIndex(), &impl.m_tlsAlert) != 1)
        return CURLE_OUT_OF_MEMORY;
    SSL_CTX_set_info_callback(tlsContext, &noteTlsAlert);
    if (impl.m_trust)
        impl.m_trust->useIn(tlsContext);
    return CURLE_OK;
}

bool THttpClient::TImpl::canFallBack() const {
    return !m_fallbackTrusted && m_trust &&
           (m_settings.fallbackToSystemStore || !m_settings.fallbackRootsForTests.isEmpty());
}

template <typename TValue>
void THttpClient::TImpl::set(CURLoption option, TValue value) {
    if (const CURLcode code = curl_easy_setopt(m_handle.get(), option, value); code != CURLE_OK)
        throw TFailure(QStringLiteral("Не удалось подготовить соединение с реестром (настройка HTTP-клиента: %1)").arg(curlText(curl_easy_strerror(code))));
}

void THttpClient::TImpl::setUserAgent(const QByteArray& userAgent) { set(CURLOPT_USERAGENT, userAgent.constData()); }

// "application/json;charset=UTF-8" goes out as "application/json;
// charset=UTF-8". A charset once given stays with the client and is added to
// every later type that names none: after the first member info request, the
// list requests carry it too.
QByteArray THttpClient::TImpl::wireContentType(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    QByteArray wire = parts.front().trimmed();
    bool namesCharset = false;
    for (qsizetype index = 1; index < parts.size(); ++index) {
        const QByteArray parameter = parts[index].trimmed();
        if (parameter.isEmpty())
            continue;
        if (parameter.toLower().startsWith("charset=")) {
            namesCharset = true;
            m_keptCharset = parameter.mid(qsizetype{8}).trimmed();
        }
        wire += "; " + parameter;
    }
    if (!namesCharset && !m_keptCharset.isEmpty())
        wire += "; charset=" + m_keptCharset;
    return wire;
}

TCurlList THttpClient::TImpl::requestHeaders(const QByteArray& contentType) const {
    const QByteArray lines[] = {
        "Accept: " + apiBytes(RegisterHeaders::Accept),
        QByteArrayLiteral("Connection: keep-alive"),
        "Content-Type: " + contentType,
        // Not sent with HTTP/1.0 today; the empty value makes sure of it.
        QByteArrayLiteral("Expect:"),
    };
    TCurlList list;
    for (const QByteArray& line : lines) {
        curl_slist* const extended = curl_slist_append(list.get(), line.constData());
        if (extended == nullptr)
            throw TFailure(QStringLiteral("Недостаточно памяти для запроса"));
        list.release();
        list.reset(extended);
    }
    return list;
}

// A return value other than the length given makes libcurl end the transfer
// with CURLE_WRITE_ERROR.
size_t THttpClient::TImpl::receiveBody(char* data, size_t size, size_t count, void* self) {
    auto& impl = *static_cast<TImpl*>(self);
    const size_t length = size * count;
    if (static_cast<qint64>(impl.m_response.size()) + static_cast<qint64>(length) > impl.m_settings.maxResponseBytes) {
        impl.m_responseTooLarge = true;
        return 0;
    }
    try {
        impl.m_response.append(data, static_cast<qsizetype>(length));
    } catch (...) {
        impl.m_callbackFailure = std::current_exception();
        return 0;
    }
    return length;
}

size_t THttpClient::TImpl::receiveHeader(char* data, size_t size, size_t count, void* self) {
    auto& impl = *static_cast<TImpl*>(self);
    const size_t length = size * count;
    try {
        impl.noteHeader(QByteArrayView(data, static_cast<qsizetype>(length)));
    } catch (...) {
        impl.m_callbackFailure = std::current_exception();
        return 0;
    }
    // Returning short of the length ends the transfer before the redirect is followed.
    return impl.m_refusedRedirect.isEmpty() ? length : 0;
}

// Each answer of a redirect chain (and each informational answer) starts
// with its own status line and brings its own headers and body.
void THttpClient::TImpl::noteHeader(QByteArrayView line) {
    if (line.startsWith("HTTP/")) {
        QByteArrayView statusLine = line;
        while (statusLine.endsWith('\n') || statusLine.endsWith('\r'))
            statusLine.chop(1);
        m_statusLine = statusLine.toByteArray();
        const QList<QByteArray> parts = m_statusLine.split(' ');
        m_answerStatus = parts.size() > 1 ? parts[1].toLong() : 0;
        m_answerHeaderBytes = line.size();
        m_answerHeadersEnded = false;
        m_retryAfter.clear();
        m_date.clear();
        emptyResponse();
        return;
    }
    m_answerHeaderBytes += line.size();
    const QByteArrayView text = line.trimmed();
    if (text.isEmpty()) {
        m_answerHeadersEnded = true;
        return;
    }
    const qsizetype colon = text.indexOf(':');
    if (colon < 0)
        return;
    const QByteArrayView name = text.first(colon).trimmed();
    const QByteArrayView value = text.sliced(colon + 1).trimmed();
    if (name.compare("Retry-After", Qt::CaseInsensitive) == 0)
        m_retryAfter = value.toByteArray();
    else if (name.compare("Date", Qt::CaseInsensitive) == 0)
        m_date = value.toByteArray();
    else if (name.compare("Location", Qt::CaseInsensitive) == 0 && redirectsToPlainHttp(value))
        m_refusedRedirect = value.toByteArray();
}

// An answer that libcurl follows, from an https address, naming an http one:
// following it would send the body and the register's cookie in clear. A
// relative address keeps the scheme.
bool THttpClient::TImpl::redirectsToPlainHttp(QByteArrayView location) const {
    constexpr long kFollowed[] = {300, 301, 302, 303, 307, 308};
    if (std::find(std::begin(kFollowed), std::end(kFollowed), m_answerStatus) == std::end(kFollowed))
        return false;
    if (!startsWithAnyCase(location, "http://"))
        return false;
    const char* asked = nullptr;
    return curl_easy_getinfo(m_handle.get(), CURLINFO_EFFECTIVE_URL, &asked) == CURLE_OK && asked != nullptr &&
           startsWithAnyCase(QByteArrayView(asked), "https://");
}

// Called with xferinfo's arguments on every look at the transfer; a non-zero
// answer makes libcurl end it with CURLE_ABORTED_BY_CALLBACK.
int THttpClient::TImpl::checkCancel(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const std::atomic<bool>* const cancel = static_cast<TImpl*>(self)->m_cancel;
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

// One transfer of the easy handle, as curl_easy_perform would run it, but
// never waiting on the sockets longer than kCancelCheckMilliseconds.
CURLcode THttpClient::TImpl::transfer() {
    if (const CURLMcode added = curl_multi_add_handle(m_multi.get(), m_handle.get()); added != CURLM_OK)
        failMulti(added);
    struct TAdded {
        CURLM* multi;
        CURL* handle;
        ~TAdded() { curl_multi_remove_handle(multi, handle); }
    } const added{m_multi.get(), m_handle.get()};

    int running = 1;
    for (;;) {
        if (const CURLMcode performed = curl_multi_perform(m_multi.get(), &running); performed != CURLM_OK)
            failMulti(performed);
        if (running == 0)
            break;
        if (const CURLMcode polled = curl_multi_poll(m_multi.get(), nullptr, 0, kCancelCheckMilliseconds, nullptr);
            polled != CURLM_OK)
            failMulti(polled);
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(m_multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_handle.get())
            return message->data.result;
    }
    throw TFailure(QStringLiteral("Запрос к серверу не удался (нет итога передачи)"));
}

void THttpClient::TImpl::failMulti(CURLMcode code) const {
    throw TRequestFailure(QStringLiteral("Запрос к серверу не удался (%1)").arg(curlText(curl_multi_strerror(code))),
                          TRequestFailure::TKind::Final);
}

// What the transfer saw, for TRequestFailure to decide on.
TTransferEnd THttpClient::TImpl::transferEnd(CURLcode code) const {
    TTransferEnd end;
    end.code = code;
    end.detail = m_errorText[0] != '\0' ? curlText(m_errorText.data()) : curlText(curl_easy_strerror(code));
    end.tlsAlert = m_tlsAlert;
    end.maxResponseBytes = m_settings.maxResponseBytes;
    const char* lastAddress = nullptr;
    if (curl_easy_getinfo(m_handle.get(), CURLINFO_EFFECTIVE_URL, &lastAddress) == CURLE_OK && lastAddress != nullptr)
        end.lastAddress = QString::fromUtf8(lastAddress);
    long requestBytes = 0;
    end.requestSent =
        curl_easy_getinfo(m_handle.get(), CURLINFO_REQUEST_SIZE, &requestBytes) == CURLE_OK && requestBytes > 0;
    end.answerHeaderBytes = m_answerHeaderBytes;
    end.answerHeadersEnded = m_answerHeadersEnded;
    end.refusedRedirect = m_refusedRedirect;
    end.retryAfter = m_retryAfter;
    end.date = m_date;
    end.receivedAt = QDateTime::currentDateTimeUtc();
    return end;
}

void THttpClient::TImpl::failTransfer(CURLcode code) {
    TTransferEnd end = transferEnd(code == CURLE_WRITE_ERROR && m_responseTooLarge ? CURLE_FILESIZE_EXCEEDED : code);
    if (m_callbackFailure) {
        try {
            std::rethrow_exception(std::exchange(m_callbackFailure, nullptr));
        } catch (const std::bad_alloc&) {
            end.allocationFailed = true;
        }
    }
    throw TRequestFailure::fromTransfer(end);
}

// The buffer stays for the next answer, unless an unusually large answer made it big.
void THttpClient::TImpl::emptyResponse() {
    if (m_response.capacity() > kKeptResponseCapacity)
        m_response = QByteArray();
    else
        m_response.resize(0);
}

void THttpClient::TImpl::useHeaders(const QByteArray& contentType) {
    // The same type as last time gives the same header: the kept charset
    // changes only with a type that names one.
    if (m_headers && contentType == m_headersGivenContentType)
        return;
    const QByteArray wire = wireContentType(contentType);
    if (!m_headers || wire != m_headersContentType) {
        TCurlList headers = requestHeaders(wire);
        set(CURLOPT_HTTPHEADER, headers.get());
        m_headers = std::move(headers);
        m_headersContentType = wire;
    }
    m_headersGivenContentType = contentType;
}

CURLcode THttpClient::TImpl::perform() {
    emptyResponse();
    m_statusLine.clear();
    m_responseTooLarge = false;
    m_answerStatus = 0;
    m_answerHeaderBytes = 0;
    m_answerHeadersEnded = false;
    m_retryAfter.clear();
    m_date.clear();
    m_refusedRedirect.clear();
    m_callbackFailure = nullptr;
    m_errorText[0] = '\0';
    m_tlsAlert = false;
    return transfer();
}

// The body is handed over as it is; the next answer starts a buffer of the
// same size, so it grows no more often than a kept one would.
TRegisterResponse THttpClient::TImpl::post(const QString& address, const QByteArray& body,
                                           const QByteArray& contentType, const std::atomic<bool>* cancel) {
    m_body = Trim(body);
    useHeaders(contentType);
    set(CURLOPT_URL, address.toUtf8().constData());
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_body.size()));
    set(CURLOPT_POSTFIELDS, m_body.constData());

    m_cancel = cancel;
    CURLcode code = perform();
    // The register's chain does not change while the program runs: once the
    // system's roots were needed, they stay, and no later POST pays for a
    // refused handshake first.
    if (code == CURLE_PEER_FAILED_VERIFICATION && canFallBack()) {
        trustFallbackRoots();
        m_fallbackTrusted = true;
        code = perform();
    }
    if (code != CURLE_OK)
        failTransfer(code);

    long status = 0;
    if (curl_easy_getinfo(m_handle.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        throw TFailure(QStringLiteral("Сервер не прислал код ответа (HTTP-запрос без итога)"));
    // A redirect that names no new address ends here too, as an error status.
    if (status < 200 || status > 299) {
        TTransferEnd end = transferEnd(CURLE_OK);
        end.status = status;
        end.statusLine = m_statusLine;
        throw TRequestFailure::fromTransfer(end);
    }

    const char* responseType = nullptr;
    if (curl_easy_getinfo(m_handle.get(), CURLINFO_CONTENT_TYPE, &responseType) != CURLE_OK)
        responseType = nullptr;
    TRegisterResponse response{std::exchange(m_response, QByteArray()), QByteArray(responseType)};
    if (response.body.size() <= kKeptResponseCapacity)
        m_response.reserve(response.body.size());
    return response;
}

// Windows ships a part of its roots and fetches others only when its own TLS
// stack builds a chain; OpenSSL reading the store never makes it fetch one, so
// on a fresh Windows the register's root may be missing from the store.
THttpClientSettings THttpClientSettings::forProgram() {
    THttpClientSettings settings;
#ifdef _WIN32
    const std::string_view bundle = embeddedRootBundle();
    settings.rootBundle = QByteArray(bundle.data(), static_cast<qsizetype>(bundle.size()));
    settings.fallbackToSystemStore = true;
#endif
    return settings;
}

THttpClient::THttpClient(THttpClientSettings settings) : m_impl(std::make_shared<TImpl>(std::move(settings))) {}

THttpClient::~THttpClient() = default;

std::unique_ptr<THttpClient::TLease> THttpClient::tryAcquire() {
    bool expected = false;
    if (!m_impl->leased.compare_exchange_strong(expected, true, std::memory_order_acquire))
        return nullptr;
    try {
        return std::unique_ptr<TLease>(new TLease(m_impl));
    } catch (...) {
        m_impl->leased.store(false, std::memory_order_release);
        throw;
    }
}

bool THttpClient::isLeased() const { return m_impl->leased.load(std::memory_order_acquire); }

THttpClient::TLease::~TLease() { m_impl->leased.store(false, std::memory_order_release); }

TRegisterResponse THttpClient::TLease::post(const QString& address, const QByteArray& body,
                                            const QByteArray& contentType) {
    return m_impl->post(address, body, contentType, m_cancel);
}

void THttpClient::TLease::cancelWhen(const std::atomic<bool>* flag) { m_cancel = flag; }

void THttpClient::TLease::setUserAgent(const QByteArray& userAgent) { m_impl->setUserAgent(userAgent); }
