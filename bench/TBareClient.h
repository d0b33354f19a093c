#pragma once

#include <QString>

#include <memory>
#include <string>
#include <vector>

// One POST of the sequence a run sends, made ready before the clock starts.
struct TBareRequest {
    std::string address;
    std::string body;
    std::string contentType;
};

enum class TSessionReuse { On, Off };

// The yardstick for the run: libcurl sending a given request sequence with the
// run's connection policy (one easy handle, a fresh connection and TLS 1.2
// handshake for every POST, HTTP/1.0, the same headers) and doing nothing else
// with the answers than counting their bytes. With TSessionReuse::Off every
// handshake is a full one, as older clients make them.
class TBareClient {
public:
    TBareClient(const QString& caFile, TSessionReuse sessionReuse);
    ~TBareClient();
    TBareClient(const TBareClient&) = delete;
    TBareClient& operator=(const TBareClient&) = delete;

    // Throws std::runtime_error on any failure or an answer other than 200.
    void send(const std::vector<TBareRequest>& requests);

    // The same, keeping each answer's body, in order.
    std::vector<std::string> fetch(const std::vector<TBareRequest>& requests);

    long long receivedBytes() const { return m_receivedBytes; }

private:
    void perform(const TBareRequest& request);

    struct TImpl;
    std::unique_ptr<TImpl> m_impl;
    long long m_receivedBytes = 0;
    std::string* m_keptBody = nullptr;
};
