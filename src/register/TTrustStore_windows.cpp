#include "register/TTrustStore.h"

#include <openssl/x509.h>

#include <windows.h>
// wincrypt.h builds on windows.h's types.
#include <wincrypt.h>

#include <cstring>
#include <vector>

namespace {

constexpr char kServerAuthentication[] = "1.3.6.1.5.5.7.3.1";

// The certificates libcurl takes from the store when asked to: valid today,
// allowed to sign certificates where the key usage says, and allowed for
// servers where the enhanced key usage (or Windows' own properties) says.
bool fitForServerChains(const CERT_CONTEXT& entry) {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    if (CompareFileTime(&entry.pCertInfo->NotBefore, &now) > 0 || CompareFileTime(&now, &entry.pCertInfo->NotAfter) > 0)
        return false;

    BYTE keyUsage[2] = {};
    if (CertGetIntendedKeyUsage(entry.dwCertEncodingType, entry.pCertInfo, keyUsage, sizeof keyUsage)) {
        if ((keyUsage[0] & CERT_KEY_CERT_SIGN_KEY_USAGE) == 0)
            return false;
    } else if (GetLastError() != 0) {
        return false;
    }

    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(&entry, 0, nullptr, &size) || size == 0)
        return false;
    std::vector<BYTE> buffer(size);
    auto* const usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    if (!CertGetEnhancedKeyUsage(&entry, 0, usage, &size))
        return false;
    // No usage listed: good for all uses when Windows says none was found,
    // for none otherwise.
    if (usage->cUsageIdentifier == 0)
        return static_cast<HRESULT>(GetLastError()) == CRYPT_E_NOT_FOUND;
    for (DWORD index = 0; index < usage->cUsageIdentifier; ++index) {
        if (std::strcmp(usage->rgpszUsageIdentifier[index], kServerAuthentication) == 0)
            return true;
    }
    return false;
}

// Calls add with each fit certificate of the named system store; one that
// OpenSSL cannot read is skipped.
template <typename TAdd>
int forEachStoreCertificate(const wchar_t* storeName, TAdd add) {
    const HCERTSTORE store = CertOpenSystemStoreW(0, storeName);
    if (store == nullptr)
        return 0;
    int added = 0;
    for (PCCERT_CONTEXT entry = nullptr; (entry = CertEnumCertificatesInStore(store, entry)) != nullptr;) {
        if (entry->pbCertEncoded == nullptr || !fitForServerChains(*entry))
            continue;
        const unsigned char* encoded = entry->pbCertEncoded;
        X509* const certificate = d2i_X509(nullptr, &encoded, static_cast<long>(entry->cbCertEncoded));
        if (certificate == nullptr)
            continue;
        if (add(certificate))
            ++added;
        X509_free(certificate);
    }
    CertCloseStore(store, 0);
    return added;
}

} // namespace

int TTrustStore::addSystemStore() {
    return forEachStoreCertificate(L"ROOT", [this](X509* certificate) { return addRoot(certificate); }) +
           forEachStoreCertificate(L"CA", [this](X509* certificate) { return addIntermediate(certificate); });
}
