/*
 * Turns an exception from building the HTTP client into a null result and a message.
 */
#include "session/RegisterClient.h"

#include "platform/TFailure.h"

#include <exception>

std::unique_ptr<THttpClient> makeRegisterClient(const THttpClientSettings& settings, QString& failure) {
    try {
        return std::make_unique<THttpClient>(settings);
    } catch (const TFailure& setUpFailure) {
        // On success failure is left untouched, so test the pointer instead.
        failure = setUpFailure.message();
    } catch (const std::exception& setUpFailure) {
        failure = QString::fromLocal8Bit(setUpFailure.what());
    }
    return nullptr;
}
