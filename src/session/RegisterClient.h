#pragma once

#include "register/THttpClient.h"

#include <QString>
#include <memory>

// The HTTP client a front end asks the register through: the window's one
// for its whole life, the console's one per command. Null when libcurl or
// the TLS library refuses to be set up; the reason is in failure then, for
// the front end to show before anything is asked of the register.
std::unique_ptr<THttpClient> makeRegisterClient(const THttpClientSettings& settings, QString& failure);
