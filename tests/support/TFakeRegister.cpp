/*
 * Runs an HTTPS server on its own thread and answers like a small JSON register whose contents and
 * faults a caller can change while it runs. The constructor sets up TLS, binds the port and starts
 * the accept loop. Each request httplib hands over becomes a TRecordedRequest, is stored by
 * answer() and goes to a custom handler or to the model, and reply() writes the result back. One
 * mutex guards the recorded requests, the handlers and the model; the handshake counters are
 * atomics, since OpenSSL's callback updates them without that lock.
 */
#include "support/TFakeRegister.h"

#include "support/TTestCertificates.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/ssl.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <stdexcept>

namespace {

bool sameName(std::string_view left, std::string_view right) {
    // With both ends given, std::equal returns false for names of different length instead of
    // reading past the shorter one.
    return std::equal(left.begin(), left.end(), right.begin(), right.end(), [](char one, char other) {
        // std::tolower is undefined for negative values, which a plain char above 127 may have,
        // hence the casts.
        return std::tolower(static_cast<unsigned char>(one)) == std::tolower(static_cast<unsigned char>(other));
    });
}

// httplib files the connection's addresses among the request headers.
bool isServerBookkeeping(std::string_view name) {
    return sameName(name, "REMOTE_ADDR") || sameName(name, "REMOTE_PORT") || sameName(name, "LOCAL_ADDR") ||
           sameName(name, "LOCAL_PORT");
}

TRecordedRequest record(const httplib::Request& request) {
    TRecordedRequest recorded;
    recorded.method = request.method;
    recorded.path = request.path;
    recorded.version = request.version;
    // httplib keeps headers in a multimap, so a header sent twice gives two entries here, which
    // headerCount() relies on.
    for (const auto& [name, value] : request.headers) {
        if (!isServerBookkeeping(name))
            recorded.headers.emplace_back(name, value);
    }
    recorded.body = request.body;
    // Read from the request's own field, as the REMOTE_PORT header was dropped above.
    recorded.remotePort = request.remote_port;
    return recorded;
}

void reply(const TFakeResponse& answer, httplib::Response& response) {
    response.status = answer.status;
    // set_content() would add a Content-Type header, so an answer meant to have none gets its body
    // assigned directly.
    if (answer.contentType.empty())
        response.body = answer.body;
    else
        response.set_content(answer.body, answer.contentType.c_str());
    // set_header() adds and does not replace, so two Set-Cookie entries both reach the client.
    for (const auto& [name, value] : answer.headers)
        response.set_header(name.c_str(), value);
}

TFakeResponse badRequest(std::string why) {
    TFakeResponse response;
    response.status = 400;
    response.contentType = "text/plain";
    response.body = std::move(why);
    return response;
}

TFakeResponse notFound() {
    TFakeResponse response;
    response.status = 404;
    response.contentType = "text/plain";
    response.body = "not found";
    return response;
}

// The register reads the page number from the body; a body without one is
// the client's fault and answered as such, so a test sees it.
int pageOf(const TRecordedRequest& request) {
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an object
    // and so ends in the 0 that answerFromModel() turns into a 400.
    const nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("page") || !body["page"].is_number_integer())
        return 0;
    return body["page"].get<int>();
}

nlohmann::json listPage(std::size_t count, int pageSize, nlohmann::json items) {
    const std::size_t size = static_cast<std::size_t>(pageSize);
    // The page count is rounded up: 26 items at 20 a page give (26 + 19) / 20 = 2, and no items
    // give 0 pages.
    return {{"data", {{"count", count}, {"countPages", (count + size - 1) / size}, {"data", std::move(items)}}}};
}

// Returns the half-open index range of a page. Pages count from 1, and the caller must have ruled
// out anything lower, because the subtraction is unsigned.
std::pair<std::size_t, std::size_t> pageRange(std::size_t count, int page, int pageSize) {
    const std::size_t size = static_cast<std::size_t>(pageSize);
    // Both ends are capped at count: of 26 items at 20 a page, page 2 is [20, 26) and page 3 is
    // [26, 26), an empty page and not an error.
    const std::size_t begin = std::min(count, (static_cast<std::size_t>(page) - 1) * size);
    return {begin, std::min(count, begin + size)};
}

const TCertificateFiles& certificateFiles(TServerCertificate certificate) {
    const TTestCertificates& certificates = TTestCertificates::shared();
    switch (certificate) {
    case TServerCertificate::UnknownCa:
        return certificates.unknownCa();
    case TServerCertificate::OtherHost:
        return certificates.otherHost();
    case TServerCertificate::Trusted:
        break;
    }
    return certificates.server();
}

} // namespace

std::string TRecordedRequest::header(std::string_view name) const {
    for (const auto& [headerName, value] : headers) {
        if (sameName(headerName, name))
            return value;
    }
    return {};
}

std::size_t TRecordedRequest::headerCount(std::string_view name) const {
    std::size_t count = 0;
    for (const auto& header : headers)
        count += sameName(header.first, name) ? 1 : 0;
    return count;
}

TFakeMember TFakeMember::sample(long long id) {
    TFakeMember member;
    member.id = id;
    // Texts built from the id let a test tell members apart: id 5001 gets the inn "78005001". Of
    // the address parts only locality is filled.
    member.shortDescription = "ООО Участник " + std::to_string(id);
    member.statusTitle = "Является членом";
    member.inn = "7800" + std::to_string(id);
    member.registrationDate = "2020-01-02 03:04:05";
    member.phones = "+7 812 " + std::to_string(id);
    member.locality = "Санкт-Петербург";
    member.director = "Иванов И. И.";
    return member;
}

TFakeResponse TFakeResponse::json(std::string body) {
    TFakeResponse response;
    response.body = std::move(body);
    return response;
}

TFakeResponse TFakeResponse::redirect(int status, std::string location) {
    TFakeResponse response;
    response.status = status;
    response.contentType = "text/plain";
    response.body = "moved";
    response.headers.emplace_back("Location", std::move(location));
    return response;
}

TFakeRegister::TFakeRegister(TFakeRegisterOptions options) : m_listenAddress(options.listenAddress) {
    std::string certificateFile = options.certificateFile;
    std::string privateKeyFile = options.privateKeyFile;
    // certificateFile alone decides: when it is empty, the key path is replaced as well, so that
    // certificate and key come from the same pair.
    if (certificateFile.empty()) {
        const TCertificateFiles& files = certificateFiles(options.certificate);
        certificateFile = files.certificateFile.toStdString();
        privateKeyFile = files.privateKeyFile.toStdString();
    }
    // httplib runs this callback inside the SSLServer constructor, so capturing locals by
    // reference works. Returning false makes is_valid() fail below.
    m_server = std::make_unique<httplib::SSLServer>([&](SSL_CTX& context) {
        const int lowest = options.tlsVersions == TTlsVersions::Tls13Only ? TLS1_3_VERSION : TLS1_2_VERSION;
        if (SSL_CTX_set_min_proto_version(&context, lowest) != 1 ||
            SSL_CTX_use_certificate_chain_file(&context, certificateFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(&context, privateKeyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(&context) != 1)
            return false;
        // The info callback is a plain static function, so the context carries the pointer by
        // which it finds this object.
        SSL_CTX_set_app_data(&context, this);
        SSL_CTX_set_info_callback(&context, &TFakeRegister::onTlsEvent);
        return true;
    });
    if (!m_server->is_valid())
        throw std::runtime_error("fake register: TLS set-up failed");

    const auto serve = [this](const httplib::Request& request, httplib::Response& response) {
        reply(answer(record(request)), response);
    };
    // The same function serves these methods, so the path alone picks the answer; the method is
    // only recorded.
    m_server->Get(".*", serve);
    m_server->Post(".*", serve);
    m_server->Put(".*", serve);
    m_server->Patch(".*", serve);
    m_server->Delete(".*", serve);
    m_server->Options(".*", serve);
    // Idle connections must not hold up the destructor for long.
    m_server->set_keep_alive_timeout(1);

    if (options.port == 0)
        m_port = m_server->bind_to_any_port(m_listenAddress);
    else if (m_server->bind_to_port(m_listenAddress, options.port))
        m_port = options.port;
    // Covers both ways to fail: bind_to_any_port() returns a negative number, and a failed
    // bind_to_port() leaves m_port at 0.
    if (m_port <= 0)
        throw std::runtime_error("fake register: cannot bind " + m_listenAddress);
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        // Ends the wait below if the accept loop returns before is_running() was ever seen as
        // true.
        m_listening = false;
    });
    // httplib's stop() does nothing until the accept loop runs, so a server
    // destroyed right away would never stop. (Clients need no such wait: the
    // socket already listens.)
    while (!m_server->is_running() && m_listening)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TFakeRegister::~TFakeRegister() {
    // The order matters: stop() makes listen_after_bind() return, and only then can join() finish.
    // Both must happen before the members are destroyed, since the server's threads use the
    // handlers, the model and the mutex. A handler that still blocks delays this.
    m_server->stop();
    m_thread.join();
}

QString TFakeRegister::baseUrl() const {
    // Uses the port actually bound, as options.port may have been 0.
    return QStringLiteral("https://%1:%2").arg(QString::fromStdString(m_listenAddress)).arg(m_port);
}

QString TFakeRegister::caFile() const { return TTestCertificates::shared().caFile(); }

void TFakeRegister::handle(const std::string& path, TFakeHandler handler) {
    const std::lock_guard lock(m_mutex);
    // A second handler for the same path replaces the first, whereas handlePattern() keeps the
    // older ones.
    m_exactHandlers[path] = std::move(handler);
}

void TFakeRegister::handlePattern(const std::string& pattern, TFakeHandler handler) {
    const std::lock_guard lock(m_mutex);
    m_patternHandlers.emplace_back(std::regex(pattern), std::move(handler));
}

void TFakeRegister::addSro(TFakeSro sro) {
    const std::lock_guard lock(m_mutex);
    // Adding a known id again changes only its description; its members and its place in the list
    // stay.
    const auto [place, added] = m_sros.try_emplace(sro.id);
    if (added)
        m_sroOrder.push_back(sro.id);
    place->second.sro = std::move(sro);
}

void TFakeRegister::addMember(long long sroId, TFakeMember member) {
    const std::lock_guard lock(m_mutex);
    const auto [place, added] = m_sros.try_emplace(sroId);
    if (added) {
        m_sroOrder.push_back(sroId);
        place->second.sro.id = sroId;
    }
    std::vector<TFakeMember>& members = place->second.members;
    // The size before push_back() is the new member's index, and the id has to be read before the
    // member is moved from.
    m_memberPlaces[member.id] = TMemberPlace{sroId, members.size()};
    members.push_back(std::move(member));
}

void TFakeRegister::removeMember(long long memberId) {
    const std::lock_guard lock(m_mutex);
    const auto place = m_memberPlaces.find(memberId);
    if (place == m_memberPlaces.end())
        throw std::invalid_argument("no such member");
    std::vector<TFakeMember>& members = m_sros.at(place->second.sroId).members;
    // The iterator's index is needed here, so the m_memberPlaces entry is erased only afterwards.
    members.erase(members.begin() + static_cast<std::ptrdiff_t>(place->second.index));
    m_memberPlaces.erase(place);
    // Members behind the removed one moved up by one: with index 1 gone, the former index 2 is now
    // 1. Without this memberInfo() would read the wrong member.
    for (std::size_t index = 0; index < members.size(); ++index)
        m_memberPlaces[members[index].id].index = index;
}

void TFakeRegister::setMemberStatus(long long memberId, std::string statusTitle) {
    const std::lock_guard lock(m_mutex);
    // An unknown id makes at() throw std::out_of_range.
    const TMemberPlace& place = m_memberPlaces.at(memberId);
    m_sros.at(place.sroId).members[place.index].statusTitle = std::move(statusTitle);
}

std::string TFakeRegister::memberListPath(long long sroId) {
    return "/api/sro/" + std::to_string(sroId) + "/member/list";
}

std::vector<TRecordedRequest> TFakeRegister::requests() const {
    const std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can go through it while further requests
    // arrive.
    return m_requests;
}

std::size_t TFakeRegister::requestCount() const {
    const std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void TFakeRegister::clearRequests() {
    const std::lock_guard lock(m_mutex);
    m_requests.clear();
}

TFakeResponse TFakeRegister::answer(const TRecordedRequest& request) {
    TFakeHandler handler;
    {
        const std::lock_guard lock(m_mutex);
        // Recorded before a handler is chosen, so a request whose answer stalls or fails is
        // already counted.
        m_requests.push_back(request);
        if (const auto exact = m_exactHandlers.find(request.path); exact != m_exactHandlers.end()) {
            // Copied, so that it can run after the lock is released, even if another thread
            // replaces it meanwhile.
            handler = exact->second;
        } else {
            // Searched from the back, where the newest pattern is.
            for (auto pattern = m_patternHandlers.rbegin(); pattern != m_patternHandlers.rend(); ++pattern) {
                if (std::regex_match(request.path, pattern->first)) {
                    handler = pattern->second;
                    break;
                }
            }
        }
        // The model is read while the lock is still held, as answerFromModel() requires.
        if (!handler)
            return answerFromModel(request);
    }
    // The lock is released by now. A handler may call modelAnswer(), which locks the same
    // non-recursive mutex and would otherwise deadlock.
    return handler(request);
}

TFakeResponse TFakeRegister::modelAnswer(const TRecordedRequest& request) const {
    const std::lock_guard lock(m_mutex);
    return answerFromModel(request);
}

TFakeHandler TFakeRegister::failingFirst(int times, TFakeResponse failure) const {
    // Shared, because answer() copies the handler for each request; a counter held by value would
    // start afresh in every copy.
    auto count = std::make_shared<std::atomic<int>>(0);
    return [this, times, failure = std::move(failure), count](const TRecordedRequest& request) {
        // fetch_add() returns the old value, so with times 2 the requests seeing 0 and 1 fail and
        // the third goes to the model. The atomic keeps this exact when requests come in parallel.
        if (times < 0 || count->fetch_add(1) < times)
            return failure;
        return modelAnswer(request);
    };
}

// Called with m_mutex held.
TFakeResponse TFakeRegister::answerFromModel(const TRecordedRequest& request) const {
    static const std::regex sroListPath(R"(/api/sro/list)");
    static const std::regex memberListPath(R"(/api/sro/(-?\d+)/member/list)");
    static const std::regex memberInfoPath(R"(/api/member/(-?\d+)/info)");
    std::smatch match;
    // The page is checked before the SRO is looked up, so a list request without one gets 400 even
    // for an unknown SRO.
    if (std::regex_match(request.path, sroListPath) || std::regex_match(request.path, memberListPath)) {
        const int page = pageOf(request);
        if (page < 1)
            return badRequest("no page number in the body");
        // Matched again to capture the id: "/api/sro/78/member/list" gives 78.
        if (std::regex_match(request.path, match, memberListPath))
            return memberList(std::stoll(match[1].str()), page);
        return sroList(page);
    }
    if (std::regex_match(request.path, match, memberInfoPath))
        return memberInfo(std::stoll(match[1].str()));
    return notFound();
}

TFakeResponse TFakeRegister::sroList(int page) const {
    const auto [begin, end] = pageRange(m_sroOrder.size(), page, kSroPageSize);
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t index = begin; index < end; ++index) {
        // at() finds every id in m_sroOrder, since addSro() and addMember() fill the two together
        // and no SRO is removed.
        const TFakeSro& sro = m_sros.at(m_sroOrder[index]).sro;
        items.push_back({{"id", sro.id}, {"full_description", sro.fullDescription}});
    }
    return TFakeResponse::json(listPage(m_sroOrder.size(), kSroPageSize, std::move(items)).dump());
}

TFakeResponse TFakeRegister::memberList(long long sroId, int page) const {
    const auto sro = m_sros.find(sroId);
    if (sro == m_sros.end())
        return notFound();
    const std::vector<TFakeMember>& members = sro->second.members;
    // A page past the end still answers 200, with an empty array and the full count.
    const auto [begin, end] = pageRange(members.size(), page, kMemberPageSize);
    nlohmann::json items = nlohmann::json::array();
    for (std::size_t index = begin; index < end; ++index) {
        const TFakeMember& member = members[index];
        items.push_back({{"id", member.id},
                         {"short_description", member.shortDescription},
                         {"member_status", {{"title", member.statusTitle}}},
                         {"inn", member.inn},
                         {"registry_registration_date_time_string", member.registrationDate}});
    }
    return TFakeResponse::json(listPage(members.size(), kMemberPageSize, std::move(items)).dump());
}

TFakeResponse TFakeRegister::memberInfo(long long memberId) const {
    const auto place = m_memberPlaces.find(memberId);
    if (place == m_memberPlaces.end())
        return notFound();
    // Details carry the SRO's description too, so they are reached through the member's place and
    // not from the member alone.
    const TSroEntry& sro = m_sros.at(place->second.sroId);
    const TFakeMember& member = sro.members[place->second.index];
    const nlohmann::json data = {{"phones", member.phones},
                                 {"index", member.index},
                                 {"country", member.country},
                                 {"district", member.district},
                                 {"locality", member.locality},
                                 {"street", member.street},
                                 {"house", member.house},
                                 {"building", member.building},
                                 {"room", member.room},
                                 {"director", member.director},
                                 {"sro", {{"full_description", sro.sro.fullDescription}}}};
    return TFakeResponse::json(nlohmann::json{{"data", data}}.dump());
}

void TFakeRegister::onTlsEvent(const ssl_st* ssl, int where, int /*result*/) {
    auto* const server = static_cast<TFakeRegister*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
    if (server == nullptr)
        return;
    // where is a set of bit flags, so each event is tested with a mask. Counting at the start
    // includes handshakes that fail later.
    if ((where & SSL_CB_HANDSHAKE_START) != 0)
        ++server->m_handshakes;
    // Whether a session was resumed is settled only once the handshake is done.
    if ((where & SSL_CB_HANDSHAKE_DONE) != 0 && SSL_session_reused(ssl) == 1)
        ++server->m_resumedHandshakes;
}
