/*
 * Sends prepared POST requests one after another through a single libcurl easy handle and counts
 * the bytes that come back. The constructor sets the options that stay the same for all requests,
 * and perform sets only the address, body and headers of the current one. The receive callback
 * adds to the byte count and, while fetch has pointed m_keptBody at a string, also appends the
 * data there; send leaves that pointer alone. Header lists are cached by content type and owned by
 * the client, because libcurl uses them without copying.
 */
#include "TBareClient.h"

#include "register/RegisterApi.h"

#include <curl/curl.h>

#include <map>
#include <stdexcept>

namespace {

struct TCurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct TCurlListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

using TCurlList = std::unique_ptr<curl_slist, TCurlListDeleter>;


// The value goes through C varargs, so its type must be exactly what the option expects: numeric
// options read a long, hence the 1L and the casts at the calls.
template <typename TValue>
void set(CURL* handle, CURLoption option, TValue value) {
    if (curl_easy_setopt(handle, option, value) != CURLE_OK)
        throw std::runtime_error("bare client: curl_easy_setopt failed");
}

TCurlList headerLines(const std::string& contentType) {
    // "Expect:" with nothing after the colon tells libcurl not to send that header.
    const std::string lines[] = {"Accept: " + std::string(RegisterHeaders::Accept), "Connection: keep-alive",
                                 "Content-Type: " + contentType, "Expect:"};
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        // curl_slist_append copies the text, so the temporary strings may go. On failure it
        // returns null and leaves the old list intact, which is why the result is checked before
        // it replaces list.
        curl_slist* const extended = curl_slist_append(list, line.c_str());
        if (extended == nullptr) {
            curl_slist_free_all(list);
            throw std::runtime_error("bare client: out of memory");
        }
        list = extended;
    }
    return TCurlList(list);
}

}  // namespace

struct TBareClient::TImpl {
    std::unique_ptr<CURL, TCurlDeleter> handle{curl_easy_init()};
    std::map<std::string, TCurlList> headers;

    // Static because libcurl calls it as a plain C function; self is the pointer given as
    // CURLOPT_WRITEDATA. One answer may arrive in several calls. Returning a count other than the
    // one received would make libcurl abort the transfer.
    static size_t receive(char* data, size_t size, size_t count, void* self) {
        auto& client = *static_cast<TBareClient*>(self);
        client.m_receivedBytes += static_cast<long long>(size * count);
        if (client.m_keptBody != nullptr)
            client.m_keptBody->append(data, size * count);
        return size * count;
    }
};

TBareClient::TBareClient(const QString& caFile, TSessionReuse sessionReuse) : m_impl(std::make_unique<TImpl>()) {
    CURL* const handle = m_impl->handle.get();
    if (handle == nullptr)
        throw std::runtime_error("bare client: curl_easy_init failed");
    set(handle, CURLOPT_NOSIGNAL, 1L);
    set(handle, CURLOPT_WRITEFUNCTION, &TImpl::receive);
    set(handle, CURLOPT_WRITEDATA, this);
    set(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    set(handle, CURLOPT_FRESH_CONNECT, 1L);
    set(handle, CURLOPT_FORBID_REUSE, 1L);
    set(handle, CURLOPT_PROXY, "");
    set(handle, CURLOPT_SSLVERSION,
        static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    set(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    set(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray caPath = caFile.toLocal8Bit();
    set(handle, CURLOPT_CAINFO, caPath.constData());
    // As the program's client does: the CA file alone, so libcurl keeps the
    // loaded store instead of reading the file for every connection.
    set(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    set(handle, CURLOPT_SSL_SESSIONID_CACHE, sessionReuse == TSessionReuse::On ? 1L : 0L);
    set(handle, CURLOPT_USERAGENT, std::string(RegisterHeaders::RunUserAgent).c_str());
}

// Defined here, where TImpl is a complete type that unique_ptr can delete.
TBareClient::~TBareClient() = default;

void TBareClient::send(const std::vector<TBareRequest>& requests) {
    // Header lists are made before the first request, so the loop only sends.
    for (const TBareRequest& request : requests) {
        if (!m_impl->headers.contains(request.contentType))
            m_impl->headers.emplace(request.contentType, headerLines(request.contentType));
    }
    for (const TBareRequest& request : requests)
        perform(request);
}

std::vector<std::string> TBareClient::fetch(const std::vector<TBareRequest>& requests) {
    std::vector<std::string> bodies;
    for (const TBareRequest& request : requests) {
        if (!m_impl->headers.contains(request.contentType))
            m_impl->headers.emplace(request.contentType, headerLines(request.contentType));
        bodies.emplace_back();
        // Taken anew after emplace_back, which may move the earlier strings when the vector grows.
        m_keptBody = &bodies.back();
        perform(request);
        m_keptBody = nullptr;
    }
    return bodies;
}

void TBareClient::perform(const TBareRequest& request) {
    // libcurl keeps only a pointer to the POST body, so request must stay alive and unchanged
    // until curl_easy_perform returns. The explicit size lets a body contain zero bytes.
    CURL* const handle = m_impl->handle.get();
    set(handle, CURLOPT_URL, request.address.c_str());
    set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    set(handle, CURLOPT_POSTFIELDS, request.body.c_str());
    set(handle, CURLOPT_HTTPHEADER, m_impl->headers.at(request.contentType).get());
    if (const CURLcode code = curl_easy_perform(handle); code != CURLE_OK)
        throw std::runtime_error(std::string("bare client: ") + curl_easy_strerror(code));
    // An HTTP error still counts as a completed transfer for libcurl, so a 404 passes the check
    // above and is caught only here. Redirects are not followed, so a 302 throws as well.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200)
        throw std::runtime_error("bare client: HTTP " + std::to_string(status));
}
