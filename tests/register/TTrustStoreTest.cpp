/*
 * Checks which certificate chains a TLS client accepts once a TTrustStore has prepared its
 * context, and how many certificates the store reports as read. A chain case fills a store from
 * PEM text and then runs a real OpenSSL handshake, with client and server joined in memory instead
 * of by a socket. The certificates come from the shared TTestCertificates. Set-up failures throw,
 * so that they cannot pass for a refused chain.
 */
#include "register/TTrustStore.h"

#include "support/TTestCertificates.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct TCertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using TCertificate = std::unique_ptr<X509, TCertificateDeleter>;

TCertificate certificateOf(const QString& file) {
    const QByteArray pem = pemText(file);
    // The memory BIO reads the bytes of pem in place without copying them, so pem has to stay
    // alive until the BIO is freed. The BIO is freed before the check below, which may throw.
    BIO* const input = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    TCertificate certificate(PEM_read_bio_X509(input, nullptr, nullptr, nullptr));
    BIO_free(input);
    if (!certificate)
        throw std::runtime_error("cannot parse " + file.toStdString());
    return certificate;
}

enum class TPem { TestCa, OtherCa, Intermediate, Broken };

QByteArray pem(TPem which) {
    const TTestCertificates& certificates = TTestCertificates::shared();
    switch (which) {
    case TPem::TestCa:
        return pemText(certificates.caFile());
    case TPem::OtherCa:
        return pemText(certificates.unknownCaFile());
    case TPem::Intermediate:
        return pemText(certificates.intermediateCaFile());
    // Leaves the switch for the return after it. Without a default label, a compiler can warn when
    // a new TPem value is not handled.
    case TPem::Broken:
        break;
    }
    return unreadablePem();
}

// Keeps the given order, so a broken entry can be placed before or between good ones; an empty
// list gives an empty text.
QByteArray joined(const std::vector<TPem>& parts) {
    QByteArray text;
    for (const TPem part : parts)
        text += pem(part);
    return text;
}

// The server's certificate is always the one the intermediate signed; what
// differs is what the store holds and what the server sent with it.
struct TChainCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::vector<TPem> roots;
    std::vector<TPem> intermediates;
    bool serverSendsIntermediate;
    bool verifies;
};

void PrintTo(const TChainCase& testCase, std::ostream* stream) { *stream << testCase.name; }

class TTrustStoreChainTest : public testing::TestWithParam<TChainCase> {};

struct TContextDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
// SSL_free also releases the BIOs that SSL_set_bio handed to the connection.
struct TSslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using TContext = std::unique_ptr<SSL_CTX, TContextDeleter>;
using TSsl = std::unique_ptr<SSL, TSslDeleter>;

// The server whose certificate the intermediate signed, sending the
// intermediate with it or not.
TContext serverContext(bool sendsIntermediate) {
    const TCertificateFiles& files = TTestCertificates::shared().behindIntermediate();
    TContext context(SSL_CTX_new(TLS_server_method()));
    // The conditions stop at the first failure, so a null context never reaches the calls after
    // it. The certificate is loaded before its key, which lets OpenSSL check that the two match.
    if (!context ||
        SSL_CTX_use_certificate_file(context.get(), files.certificateFile.toLocal8Bit().constData(),
                                     SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), files.privateKeyFile.toLocal8Bit().constData(),
                                    SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("the test server's TLS set-up failed");
    if (sendsIntermediate) {
        TCertificate intermediate = certificateOf(TTestCertificates::shared().intermediateCaFile());
        // The add1 form takes a reference of its own, so the unique_ptr may still free its own one
        // at the end of the block.
        if (SSL_CTX_add1_chain_cert(context.get(), intermediate.get()) != 1)
            throw std::runtime_error("the test server cannot send the intermediate");
    }
    return context;
}

// A TLS handshake in memory between that server and a client whose context
// the store prepared, as each connection's context is: whether the client
// accepted the server's chain.
bool handshakeVerifies(const TTrustStore& store, bool serverSendsIntermediate) {
    const TContext server = serverContext(serverSendsIntermediate);
    const TContext client(SSL_CTX_new(TLS_client_method()));
    if (!client)
        throw std::runtime_error("no TLS client context");
    // Without this a client goes on even when the chain fails. It has to come before SSL_new,
    // which copies the verify mode from the context.
    SSL_CTX_set_verify(client.get(), SSL_VERIFY_PEER, nullptr);
    store.useIn(client.get());

    const TSsl serverSide(SSL_new(server.get()));
    const TSsl clientSide(SSL_new(client.get()));
    BIO* serverEnd = nullptr;
    BIO* clientEnd = nullptr;
    if (!serverSide || !clientSide || BIO_new_bio_pair(&serverEnd, 0, &clientEnd, 0) != 1)
        throw std::runtime_error("no TLS connection in memory");
    // Each side reads and writes through its own end of the pair, and what one end takes in comes
    // out of the other. The connection now owns its end, so nothing here frees it.
    SSL_set_bio(serverSide.get(), serverEnd, serverEnd);
    SSL_set_bio(clientSide.get(), clientEnd, clientEnd);
    SSL_set_accept_state(serverSide.get());
    SSL_set_connect_state(clientSide.get());

    // Each side goes on until it has nothing more to do without the other.
    const auto stuck = [](SSL* ssl, int result) {
        const int error = SSL_get_error(ssl, result);
        return error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
    };
    // The client goes first because the server has nothing to answer until the client's greeting
    // arrives. The limit turns a handshake that makes no progress into an exception instead of an
    // endless loop.
    for (int turn = 0; turn < 100; ++turn) {
        const int clientResult = SSL_do_handshake(clientSide.get());
        const int serverResult = SSL_do_handshake(serverSide.get());
        // A side that has finished returns 1 again when called, so both can be called until the
        // slower one is through.
        if (clientResult == 1 && serverResult == 1)
            return SSL_get_verify_result(clientSide.get()) == X509_V_OK;
        if ((clientResult != 1 && stuck(clientSide.get(), clientResult)) ||
            (serverResult != 1 && stuck(serverSide.get(), serverResult)))
            return false;
    }
    throw std::runtime_error("the handshake in memory did not end");
}

} // namespace

// The store is filled before the client's context is prepared from it; an empty list adds an empty
// text.
TEST_P(TTrustStoreChainTest, BuildsTheChainFromTheRootsAndTheIntermediates) {
    TTrustStore store;
    store.addRoots(joined(GetParam().roots));
    store.addIntermediates(joined(GetParam().intermediates));

    EXPECT_EQ(handshakeVerifies(store, GetParam().serverSendsIntermediate), GetParam().verifies);
}

// "ServerSendsItsCertificateOnly" and "StoreCompletesTheChain" differ only in the store's
// intermediate, so that alone must turn refusal into acceptance. In "AnIntermediateOfAnotherRoot"
// the intermediate is present on both sides and only its root is missing.
INSTANTIATE_TEST_SUITE_P(
    Chains, TTrustStoreChainTest,
    testing::Values(
        TChainCase{"ServerSendsTheWholeChain", {TPem::TestCa}, {}, true, true},
        TChainCase{"ServerSendsItsCertificateOnly", {TPem::TestCa}, {}, false, false},
        // As Windows completes a short chain from its CA store.
        TChainCase{"StoreCompletesTheChain", {TPem::TestCa}, {TPem::Intermediate}, false, true},
        // Windows' CA store is no list of trusted anchors.
        TChainCase{"AnIntermediateAloneIsNoAnchor", {}, {TPem::Intermediate}, false, false},
        TChainCase{"AnIntermediateOfAnotherRoot", {TPem::OtherCa}, {TPem::Intermediate}, true, false},
        // One unreadable entry costs only itself.
        TChainCase{
            "BrokenEntriesAreSkipped", {TPem::Broken, TPem::TestCa}, {TPem::Broken, TPem::Intermediate}, false, true}),
    [](const testing::TestParamInfo<TChainCase>& info) { return std::string(info.param.name); });

TEST(TTrustStoreTest, CountsTheCertificatesItCouldRead) {
    TTrustStore store;
    // The unreadable entry stands between two good ones: reading must go on past it, and only the
    // good ones count.
    EXPECT_EQ(store.addRoots(joined({TPem::TestCa, TPem::Broken, TPem::OtherCa})), 2);
    EXPECT_EQ(store.addIntermediates(joined({TPem::Broken})), 0);
    EXPECT_EQ(store.addIntermediates(joined({TPem::Intermediate})), 1);
    // The total covers roots and intermediates together: 2 + 0 + 1.
    EXPECT_EQ(store.certificates(), 3);
}
