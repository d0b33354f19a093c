// Linked by tools/build-windows.sh against the library cache, right after the
// libraries are built: the static OpenSSL, libcurl, libxlsxwriter and zlib
// must link into one program with Windows' own libraries and nothing else.
// Never run, never shipped.
#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <xlsxwriter.h>
#include <zlib.h>

int main() {
    lxw_workbook* const workbook = workbook_new("probe.xlsx");
    workbook_close(workbook);
    CURL* const handle = curl_easy_init();
    curl_easy_cleanup(handle);
    SSL_CTX* const context = SSL_CTX_new(TLS_client_method());
    SSL_CTX_free(context);
    return zlibVersion()[0] == '1' && OpenSSL_version_num() != 0 ? 0 : 1;
}
