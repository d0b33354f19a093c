#pragma once

#include <QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace httplib {
class SSLServer;
}
struct ssl_st;

using THeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as it reached the fake register.
struct TRecordedRequest {
    std::string method;
    std::string path; // without the query, percent-decoded
    std::string version; // of the request line, e.g. "HTTP/1.0"
    THeaderList headers; // as sent, ordered by name
    std::string body;
    int remotePort = 0; // tells the client's connections apart

    // The first value of a header, the name compared without regard to case;
    // empty when the header is absent.
    std::string header(std::string_view name) const;
    std::size_t headerCount(std::string_view name) const;
};

struct TFakeResponse {
    int status = 200;
    std::string body;
    // Empty: no Content-Type header at all.
    std::string contentType = "application/json; charset=utf-8";
    THeaderList headers; // Location, Set-Cookie...

    static TFakeResponse json(std::string body);
    static TFakeResponse redirect(int status, std::string location);
};

// Called on one of the server's threads, never under the register's lock, so
// a handler may block (to stall an answer) without holding up other requests.
using TFakeHandler = std::function<TFakeResponse(const TRecordedRequest&)>;

struct TFakeSro {
    long long id = 0;
    std::string fullDescription;
};

struct TFakeMember {
    // An ordinary member of SRO fixtures: Cyrillic texts, no address parts.
    static TFakeMember sample(long long id);

    long long id = 0;
    // Member list fields.
    std::string shortDescription;
    std::string statusTitle;
    std::string inn;
    std::string registrationDate;
    // Member info fields.
    std::string phones;
    std::string index;
    std::string country;
    std::string district;
    std::string locality;
    std::string street;
    std::string house;
    std::string building;
    std::string room;
    std::string director;
};

enum class TServerCertificate { Trusted, UnknownCa, OtherHost };
enum class TTlsVersions { Tls12AndLater, Tls13Only };

struct TFakeRegisterOptions {
    TServerCertificate certificate = TServerCertificate::Trusted;
    TTlsVersions tlsVersions = TTlsVersions::Tls12AndLater;
    // For the standalone server, which stands in for the register's own host
    // name: a fixed port and its own certificate files instead of the shared
    // test CA's (then certificate is not used).
    std::string listenAddress = "127.0.0.1";
    int port = 0; // 0: the OS chooses
    std::string certificateFile;
    std::string privateKeyFile;
};

// The register's web API on https://127.0.0.1:<a port the OS chose> (unless
// the options say otherwise), served from its own threads for as long as the
// object lives. Every request is recorded. A request goes to the handler
// installed for its exact path, else to the newest handler whose pattern
// matches the path, else to the built-in register model (SROs and members
// added by the test), else gets 404.
// All members may be called from any thread.
class TFakeRegister {
public:
    static constexpr int kSroPageSize = 100;
    static constexpr int kMemberPageSize = 20;

    // Throws std::runtime_error when the server cannot start.
    explicit TFakeRegister(TFakeRegisterOptions options = {});
    ~TFakeRegister();
    TFakeRegister(const TFakeRegister&) = delete;
    TFakeRegister& operator=(const TFakeRegister&) = delete;

    QString baseUrl() const; // "https://<listen address>:<port>"
    int port() const { return m_port; }
    // The CA to trust for this server (THttpClientSettings::caFile).
    QString caFile() const;

    void handle(const std::string& path, TFakeHandler handler);
    void handlePattern(const std::string& pattern, TFakeHandler handler);

    // The register model. Members of an SRO come in the order added.
    void addSro(TFakeSro sro);
    // Adds the SRO (without a description) when it is not known yet.
    void addMember(long long sroId, TFakeMember member);
    // The register a month later: a member that left its SRO (its list and
    // its count no longer hold it, its details answer 404), and one whose
    // status changed.
    void removeMember(long long memberId);
    void setMemberStatus(long long memberId, std::string statusTitle);
    // The path of the SRO's member list request, for a handler of its own.
    static std::string memberListPath(long long sroId);

    // What the register model answers, for a handler that answers as the
    // register would after a fault of its own.
    TFakeResponse modelAnswer(const TRecordedRequest& request) const;
    // A handler that answers its first `times` requests with the failure
    // (every one when negative) and the rest from the model. It refers to
    // this register, so must not outlive it.
    TFakeHandler failingFirst(int times, TFakeResponse failure) const;

    std::vector<TRecordedRequest> requests() const;
    std::size_t requestCount() const;
    void clearRequests();
    // TLS handshakes begun, one per connection the client opened, whether or
    // not it then went through; and those that resumed an earlier session.
    int handshakeCount() const { return m_handshakes.load(); }
    int resumedHandshakeCount() const { return m_resumedHandshakes.load(); }

private:
    struct TSroEntry {
        TFakeSro sro;
        std::vector<TFakeMember> members;
    };
    struct TMemberPlace {
        long long sroId;
        std::size_t index;
    };

    TFakeResponse answer(const TRecordedRequest& request);
    TFakeResponse answerFromModel(const TRecordedRequest& request) const;
    TFakeResponse sroList(int page) const;
    TFakeResponse memberList(long long sroId, int page) const;
    TFakeResponse memberInfo(long long memberId) const;
    static void onTlsEvent(const ssl_st* ssl, int where, int result);

    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    std::atomic<bool> m_listening{true};
    std::string m_listenAddress;
    int m_port = 0;
    std::atomic<int> m_handshakes{0};
    std::atomic<int> m_resumedHandshakes{0};

    mutable std::mutex m_mutex;
    std::vector<TRecordedRequest> m_requests;
    std::map<std::string, TFakeHandler> m_exactHandlers;
    std::vector<std::pair<std::regex, TFakeHandler>> m_patternHandlers;
    std::vector<long long> m_sroOrder;
    std::unordered_map<long long, TSroEntry> m_sros;
    std::unordered_map<long long, TMemberPlace> m_memberPlaces;
};
