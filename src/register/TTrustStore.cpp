#include "register/TTrustStore.h"

#include "platform/TFailure.h"

#include <QString>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace {

constexpr QByteArrayView kBegin = "-----BEGIN CERTIFICATE-----";
constexpr QByteArrayView kEnd = "-----END CERTIFICATE-----";

struct TX509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using TX509 = std::unique_ptr<X509, TX509Deleter>;

// One certificate block of a PEM text, or null where OpenSSL cannot read it.
TX509 readCertificate(QByteArrayView block) {
    BIO* const input = BIO_new_mem_buf(block.data(), static_cast<int>(block.size()));
    if (input == nullptr)
        return nullptr;
    TX509 certificate(PEM_read_bio_X509(input, nullptr, nullptr, nullptr));
    BIO_free(input);
    return certificate;
}

// Calls add with every certificate of the PEM text, each block on its own, so
// that one broken block costs only itself.
template <typename TAdd>
int forEachCertificate(QByteArrayView pem, TAdd add) {
    int added = 0;
    for (qsizetype from = pem.indexOf(kBegin); from >= 0; from = pem.indexOf(kBegin, from + kBegin.size())) {
        const qsizetype end = pem.indexOf(kEnd, from);
        if (end < 0)
            break;
        if (const TX509 certificate = readCertificate(pem.sliced(from, end + kEnd.size() - from));
            certificate && add(certificate.get()))
            ++added;
    }
    return added;
}

} // namespace

struct TTrustStore::TImpl {
    X509_STORE* store = X509_STORE_new();
    STACK_OF(X509) * intermediates = sk_X509_new_null();

    ~TImpl() {
        X509_STORE_free(store);
        sk_X509_pop_free(intermediates, X509_free);
    }
};

TTrustStore::TTrustStore() : m_impl(std::make_unique<TImpl>()) {
    if (m_impl->store == nullptr || m_impl->intermediates == nullptr)
        throw TFailure(QStringLiteral("Недостаточно памяти для корневых сертификатов"));
    // As libcurl sets up a store of its own: the trusted certificates are
    // tried first, and a certificate of the store ends a chain even where it
    // is not self-signed (a company may trust its intermediate only).
    X509_STORE_set_flags(m_impl->store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
}

TTrustStore::~TTrustStore() = default;

bool TTrustStore::addRoot(X509* certificate) { return X509_STORE_add_cert(m_impl->store, certificate) == 1; }

bool TTrustStore::addIntermediate(X509* certificate) {
    if (X509_up_ref(certificate) != 1)
        return false;
    if (sk_X509_push(m_impl->intermediates, certificate) <= 0) {
        X509_free(certificate);
        return false;
    }
    return true;
}

int TTrustStore::addRoots(QByteArrayView pem) {
    return forEachCertificate(pem, [this](X509* certificate) { return addRoot(certificate); });
}

int TTrustStore::addIntermediates(QByteArrayView pem) {
    return forEachCertificate(pem, [this](X509* certificate) { return addIntermediate(certificate); });
}

int TTrustStore::certificates() const {
    return sk_X509_OBJECT_num(X509_STORE_get0_objects(m_impl->store)) + sk_X509_num(m_impl->intermediates);
}

void TTrustStore::useIn(SSL_CTX* context) const {
    SSL_CTX_set1_cert_store(context, m_impl->store);
    SSL_CTX_set_cert_verify_callback(context, &TTrustStore::verifyChain, const_cast<TTrustStore*>(this));
}

int TTrustStore::verifyChain(X509_STORE_CTX* check, void* self) {
    return static_cast<const TTrustStore*>(self)->verifyWithIntermediates(check);
}

// The intermediates go among the untrusted certificates the chain may be
// built from, beside those the peer sent; the anchor must still be a root.
int TTrustStore::verifyWithIntermediates(X509_STORE_CTX* check) const {
    const TImpl& impl = *m_impl;
    if (sk_X509_num(impl.intermediates) == 0)
        return X509_verify_cert(check);
    STACK_OF(X509)* const peerChain = X509_STORE_CTX_get0_untrusted(check);
    STACK_OF(X509)* const untrusted = peerChain != nullptr ? sk_X509_dup(peerChain) : sk_X509_new_null();
    if (untrusted == nullptr)
        return 0;
    for (int index = 0; index < sk_X509_num(impl.intermediates); ++index) {
        if (sk_X509_push(untrusted, sk_X509_value(impl.intermediates, index)) <= 0) {
            sk_X509_free(untrusted);
            return 0;
        }
    }
    X509_STORE_CTX_set0_untrusted(check, untrusted);
    const int verified = X509_verify_cert(check);
    X509_STORE_CTX_set0_untrusted(check, peerChain);
    sk_X509_free(untrusted);
    return verified;
}
