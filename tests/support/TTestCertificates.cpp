/*
 * Builds a small certificate hierarchy in memory with OpenSSL and writes it as PEM files into a
 * temporary folder. The constructor works from the top down, because signing needs the issuer's
 * certificate and key: first a root, then what it signs, then a second root and an intermediate
 * with one server certificate each. CA keys are never written, so nothing more can be issued once
 * the constructor returns. OpenSSL failures in the helpers become exceptions through fail(), and
 * the unique_ptr aliases free whatever was made before the throw.
 */
#include "support/TTestCertificates.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

struct TKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct TCertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
// Freeing a file BIO also closes its file, so the PEM text is complete on disk only after this
// deleter has run.
struct TBioDeleter {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct TExtensionDeleter {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyDeleter>;
using TCertificate = std::unique_ptr<X509, TCertificateDeleter>;

// Reports the earliest error in OpenSSL's queue, then empties the queue so that leftovers cannot
// be attached to a later, unrelated failure.
[[noreturn]] void fail(const std::string& what) {
    std::string message = "test certificates: " + what;
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        message += ": ";
        message += text;
    }
    ERR_clear_error();
    throw std::runtime_error(message);
}

// Only for OpenSSL calls that return exactly 1 on success; calls that return a pointer or a length
// need their own test.
void check(int result, const char* what) {
    if (result != 1)
        fail(what);
}

TKey makeKey() {
    TKey key(EVP_EC_gen("P-256"));
    if (!key)
        fail("EC key generation");
    return key;
}

// The value uses OpenSSL's configuration syntax, as in "critical,CA:TRUE". No configuration
// database is passed, so it must be complete in itself and cannot refer to a section.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    const std::unique_ptr<X509_EXTENSION, TExtensionDeleter> extension(
        X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    if (!extension)
        fail(std::string("extension ") + value);
    // X509_add_ext stores a copy, so the extension made here is still ours to free; -1 appends it
    // after the existing ones.
    check(X509_add_ext(certificate, extension.get(), -1), "X509_add_ext");
}

// Borrowed pointers that must outlive the call. Set both or neither: the certificate supplies the
// issuer name and key identifier, the key makes the signature, and a mismatched pair would not
// verify.
struct TIssuer {
    X509* certificate = nullptr; // null: self-signed
    EVP_PKEY* key = nullptr;
};

// A CA when subjectAltName is null, otherwise a server certificate.
TCertificate makeCertificate(const char* commonName, EVP_PKEY* key, TIssuer issuer, const char* subjectAltName) {
    // Shared by the whole process and atomic, so certificates from one issuer never repeat a
    // serial number, even when made on several threads.
    static std::atomic<long> serial{1};
    TCertificate certificate(X509_new());
    if (!certificate)
        fail("X509_new");
    X509* const raw = certificate.get();
    check(X509_set_version(raw, X509_VERSION_3), "X509_set_version");
    check(ASN1_INTEGER_set(X509_get_serialNumber(raw), serial++), "serial number");
    // Valid from an hour ago, which tolerates small clock differences, until 7 * 24 * 3600 =
    // 604800 seconds, or seven days, from now.
    if (!X509_gmtime_adj(X509_getm_notBefore(raw), -3600) || !X509_gmtime_adj(X509_getm_notAfter(raw), 7L * 24 * 3600))
        fail("validity");
    check(X509_set_pubkey(raw, key), "X509_set_pubkey");
    X509_NAME* const name = X509_get_subject_name(raw);
    check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                                     -1, 0),
          "subject name");
    // A self-signed certificate is its own issuer, so its subject name must already be set when it
    // is copied as the issuer name below.
    X509* const issuerCertificate = issuer.certificate ? issuer.certificate : raw;
    check(X509_set_issuer_name(raw, X509_get_subject_name(issuerCertificate)), "issuer name");

    // "hash" is computed from the public key, which must be set by now. The authority identifier
    // copies the issuer's subject identifier; for a self-signed certificate that is the one added
    // here, so these two lines cannot be swapped.
    addExtension(raw, issuerCertificate, NID_subject_key_identifier, "hash");
    addExtension(raw, issuerCertificate, NID_authority_key_identifier, "keyid:always");
    if (subjectAltName == nullptr) {
        addExtension(raw, issuerCertificate, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(raw, issuerCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(raw, issuerCertificate, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(raw, issuerCertificate, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        addExtension(raw, issuerCertificate, NID_ext_key_usage, "serverAuth");
        addExtension(raw, issuerCertificate, NID_subject_alt_name, subjectAltName);
    }
    // Signing comes last because the signature covers all the fields and extensions above.
    // X509_sign returns the signature's length, not 1, so check() would reject a success.
    if (X509_sign(raw, issuer.key ? issuer.key : key, EVP_sha256()) <= 0)
        fail("X509_sign");
    return certificate;
}

std::unique_ptr<BIO, TBioDeleter> openForWriting(const QString& path) {
    std::unique_ptr<BIO, TBioDeleter> file(BIO_new_file(path.toLocal8Bit().constData(), "w"));
    if (!file)
        fail("cannot write " + path.toStdString());
    return file;
}

void writeCertificate(X509* certificate, const QString& path) {
    // The temporary BIO lives until the end of the full expression, so it is open during the write
    // and closed before the function returns.
    check(PEM_write_bio_X509(openForWriting(path).get(), certificate), "PEM_write_bio_X509");
}

void writeKey(EVP_PKEY* key, const QString& path) {
    // With no cipher and no passphrase callback the key is written unencrypted, so a server can
    // load it without a prompt.
    check(PEM_write_bio_PrivateKey(openForWriting(path).get(), key, nullptr, nullptr, 0, nullptr, nullptr),
          "PEM_write_bio_PrivateKey");
}

} // namespace

TTestCertificates::TTestCertificates() {
    if (!m_folder.isValid())
        throw std::runtime_error("test certificates: no temporary folder");
    const auto path = [this](const char* fileName) { return m_folder.filePath(QString::fromLatin1(fileName)); };
    constexpr const char* kLoopbackNames = "IP:127.0.0.1,DNS:localhost";

    const TKey caKey = makeKey();
    const TCertificate ca = makeCertificate("Orvanta Test CA", caKey.get(), {}, nullptr);
    m_caFile = path("ca.pem");
    writeCertificate(ca.get(), m_caFile);

    // Makes a fresh key, has the issuer sign its certificate and saves both; "server" gives
    // server.pem and server-key.pem. The in-memory objects are freed on return, leaving only the
    // files.
    const auto issue = [&](const char* baseName, const char* commonName, TIssuer issuer, const char* names) {
        const TKey key = makeKey();
        const TCertificate certificate = makeCertificate(commonName, key.get(), issuer, names);
        TCertificateFiles files{path(baseName) + QStringLiteral(".pem"), path(baseName) + QStringLiteral("-key.pem")};
        writeCertificate(certificate.get(), files.certificateFile);
        writeKey(key.get(), files.privateKeyFile);
        return files;
    };
    m_server = issue("server", "127.0.0.1", {ca.get(), caKey.get()}, kLoopbackNames);
    m_otherHost = issue("other-host", "other.example", {ca.get(), caKey.get()}, "DNS:other.example");

    // A separate self-signed root with its own key. The server certificate below carries the same
    // names as m_server, so the issuer is what sets the two apart.
    const TKey strangerKey = makeKey();
    const TCertificate stranger = makeCertificate("Unknown Test CA", strangerKey.get(), {}, nullptr);
    m_unknownCa = issue("unknown-ca", "127.0.0.1", {stranger.get(), strangerKey.get()}, kLoopbackNames);
    m_unknownCaFile = path("unknown-ca-root.pem");
    writeCertificate(stranger.get(), m_unknownCaFile);

    const TKey intermediateKey = makeKey();
    const TCertificate intermediate =
        makeCertificate("Orvanta Test Intermediate CA", intermediateKey.get(), {ca.get(), caKey.get()}, nullptr);
    m_intermediateCaFile = path("intermediate-ca.pem");
    writeCertificate(intermediate.get(), m_intermediateCaFile);
    m_behindIntermediate =
        issue("behind-intermediate", "127.0.0.1", {intermediate.get(), intermediateKey.get()}, kLoopbackNames);
}

// Built on the first call; C++ makes concurrent first calls wait, and a constructor that throws is
// tried again on the next call. The folder stays until static objects are destroyed at exit.
const TTestCertificates& TTestCertificates::shared() {
    static const TTestCertificates certificates;
    return certificates;
}

// The caller owns the returned context and must release it with SSL_CTX_free.
SSL_CTX* newTestServerContext(const char* serverName) {
    const TCertificateFiles& files = TTestCertificates::shared().server();
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // The certificate is loaded before the key so that OpenSSL can reject a key that does not
    // belong to it. SSL_CTX_free accepts null, so one branch handles every failure.
    if (context == nullptr ||
        SSL_CTX_use_certificate_chain_file(context, files.certificateFile.toLocal8Bit().constData()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, files.privateKeyFile.toLocal8Bit().constData(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        throw std::runtime_error(std::string(serverName) + ": TLS set-up failed");
    }
    return context;
}

QByteArray pemText(const QString& file) {
    QFile pem(file);
    if (!pem.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.toStdString());
    return pem.readAll();
}

// The BEGIN and END lines are well formed, so a reader finds an entry and fails on its body.
QByteArray unreadablePem() {
    return QByteArrayLiteral("-----BEGIN CERTIFICATE-----\nMIIBbroken\n-----END CERTIFICATE-----\n");
}
