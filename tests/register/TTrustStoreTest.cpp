#include "register/TTrustStore.h"

#include "support/TTestCertificates.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

QByteArray pemOf(const QString& file) {
    QFile pem(file);
    if (!pem.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + file.toStdString());
    return pem.readAll();
}

struct TCertificateDeleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using TCertificate = std::unique_ptr<X509, TCertificateDeleter>;

TCertificate certificateOf(const QString& file) {
    const QByteArray pem = pemOf(file);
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
        return pemOf(certificates.caFile());
    case TPem::OtherCa:
        return pemOf(certificates.unknownCaFile());
    case TPem::Intermediate:
        return pemOf(certificates.intermediateCaFile());
    case TPem::Broken:
        break;
    }
    return QByteArrayLiteral("-----BEGIN CERTIFICATE-----\nMIIBbroken\n-----END CERTIFICATE-----\n");
}

QByteArray joined(const std::vector<TPem>& parts) {
    QByteArray text;
    for (const TPem part : parts)
        text += pem(part);
    return text;
}

// The server's certificate is always the one the intermediate signed; what
// differs is what the store holds and what the server sent with it.
struct TChainCase {
    const char* name;
    std::vector<TPem> roots;
    std::vector<TPem> intermediates;
    bool serverSendsIntermediate;
    bool verifies;
};

void PrintTo(const TChainCase& testCase, std::ostream* stream) { *stream << testCase.name; }

class TTrustStoreChainTest : public testing::TestWithParam<TChainCase> {};

} // namespace

TEST_P(TTrustStoreChainTest, BuildsTheChainFromTheRootsAndTheIntermediates) {
    TTrustStore store;
    store.addRoots(joined(GetParam().roots));
    store.addIntermediates(joined(GetParam().intermediates));
    const TCertificate server = certificateOf(TTestCertificates::shared().behindIntermediate().certificateFile);
    const TCertificate intermediate = certificateOf(TTestCertificates::shared().intermediateCaFile());
    STACK_OF(X509)* const sent = sk_X509_new_null();
    ASSERT_NE(sent, nullptr);
    if (GetParam().serverSendsIntermediate)
        sk_X509_push(sent, intermediate.get());

    EXPECT_EQ(store.verifies(server.get(), sent), GetParam().verifies);
    sk_X509_free(sent);
}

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
    EXPECT_EQ(store.addRoots(joined({TPem::TestCa, TPem::Broken, TPem::OtherCa})), 2);
    EXPECT_EQ(store.addIntermediates(joined({TPem::Broken})), 0);
    EXPECT_EQ(store.addIntermediates(joined({TPem::Intermediate})), 1);
    EXPECT_EQ(store.certificates(), 3);
}
