#pragma once

#include <QByteArrayView>

#include <memory>

struct ssl_ctx_st;
struct x509_st;
struct x509_store_ctx_st;

// The certificates a client trusts, read once for the client's life and handed
// to the TLS context libcurl makes for every connection. Read anew for each
// connection (as libcurl does with roots given from memory or from Windows'
// store), 140 roots cost more than the request they guard.
//
// Roots end a chain. Intermediates (Windows' CA store) only help to build one
// that the server sent short, as Windows itself uses them; they are never
// trusted on their own.
class TTrustStore {
public:
    TTrustStore();
    ~TTrustStore();
    TTrustStore(const TTrustStore&) = delete;
    TTrustStore& operator=(const TTrustStore&) = delete;

    // Each certificate of the PEM text; one that OpenSSL cannot read is
    // skipped. Returns how many were added.
    int addRoots(QByteArrayView pem);
    int addIntermediates(QByteArrayView pem);
    // Windows' ROOT store as roots and its CA store as intermediates, each
    // certificate fit for a server's chain; nothing elsewhere, where libcurl
    // reads the system's bundle itself. Returns how many were added.
    int addSystemStore();

    // Makes the context verify against this store. The store is shared, not
    // copied: what is added later reaches the contexts made after it.
    void useIn(ssl_ctx_st* context) const;

    // How many certificates the store holds.
    int certificates() const;

private:
    struct TImpl;

    static int verifyChain(x509_store_ctx_st* check, void* self);
    int verifyWithIntermediates(x509_store_ctx_st* check) const;
    bool addRoot(x509_st* certificate);
    bool addIntermediate(x509_st* certificate);

    std::unique_ptr<TImpl> m_impl;
};
