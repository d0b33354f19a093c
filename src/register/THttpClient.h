#pragma once

#include "register/TRegisterTransport.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

struct THttpClientSettings {
    // Empty: the system's trusted roots. Tests name their own CA file.
    QString caFile;
    int connectTimeoutSeconds = 30;
    // A request fails when no data arrives for this long.
    int stallTimeoutSeconds = 60;
    // And when it has not ended after this long, however slowly data trickles in.
    int totalTimeoutSeconds = 300;
    // A larger response fails rather than filling memory: reading an answer
    // takes up to some 27 times its size (the body, its text, the JSON
    // document), and this keeps that well under 512 MB. Still far above any
    // page the register sends (a list page of 100 members is some 100 KB).
    qint64 maxResponseBytes = qint64{8} * 1024 * 1024;
    // PEM roots trusted first, in place of caFile and the system's roots (the
    // Windows programs' embedded bundle). The client reads them once into a
    // store of its own, which every connection uses.
    QByteArray rootBundle;
    // Where verification against rootBundle fails, the request is made once
    // more with the system's store added (Windows' ROOT store, where a
    // company's own root lives, and its CA store of intermediates), and the
    // client keeps it from then on. A store entry that OpenSSL cannot read is
    // skipped, and a bundle that verifies never has the store read at all.
    bool fallbackToSystemStore = false;
    // Tests: PEM roots that stand in for the system's store, which is read on
    // Windows only.
    QByteArray fallbackRootsForTests;
    // Tests: called each time the client reads roots into its store.
    std::function<void()> rootsReadForTests;

    // The shipped programs' trust: on Windows the embedded root bundle first,
    // the Windows store after it; elsewhere the system's roots.
    static THttpClientSettings forProgram();
};

// The application's one HTTP client (the window's IdHTTP1), over libcurl:
// HTTP/1.0 request line, "Connection: keep-alive", yet a fresh connection (and
// TLS handshake, resumed where the server allows) for every POST; TLS 1.2
// only, verified peer and host; in-memory cookies for the client's life; no
// proxy; redirects as the register client must follow them.
//
// It can be used by one caller at a time only, and the type makes that so:
// requests go through a lease, and there is at most one lease at a time. A
// lease keeps the connection state alive, so the object that made the client
// may go away while a worker thread still holds a lease.
class THttpClient {
    struct TImpl;

public:
    explicit THttpClient(THttpClientSettings settings = {});
    ~THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    // The sole user of the client until the lease is destroyed. Any thread
    // may hold it, one thread at a time.
    class TLease final : public TRegisterTransport {
    public:
        ~TLease() override;
        TLease(const TLease&) = delete;
        TLease& operator=(const TLease&) = delete;

        TRegisterResponse post(const QString& address, const QByteArray& body, const QByteArray& contentType) override;
        void setUserAgent(const QByteArray& userAgent) override;
        // Kept by this lease only: the next lease starts without one.
        void cancelWhen(const std::atomic<bool>* flag) override;

    private:
        friend class THttpClient;
        explicit TLease(std::shared_ptr<TImpl> impl) : m_impl(std::move(impl)) {}
        std::shared_ptr<TImpl> m_impl;
        const std::atomic<bool>* m_cancel = nullptr;
    };

    // Null while another lease is alive.
    std::unique_ptr<TLease> tryAcquire();

    // True while a lease is alive, on whichever thread.
    bool isLeased() const;

private:
    std::shared_ptr<TImpl> m_impl;
};
