#pragma once

#include <curl/curl.h>

#include <stdexcept>

// libcurl's process-wide set-up, which is not thread-safe: make one of these
// in main() (or as a static of a test program) before any thread starts.
class TCurlGlobal {
public:
    TCurlGlobal() {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("curl_global_init failed");
    }
    ~TCurlGlobal() { curl_global_cleanup(); }
    TCurlGlobal(const TCurlGlobal&) = delete;
    TCurlGlobal& operator=(const TCurlGlobal&) = delete;
};
