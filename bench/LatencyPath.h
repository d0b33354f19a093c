#pragma once

#include <chrono>

// The network path the latency figures stand for, through TDelayProxy: a
// round trip of 50 ms, as to the register from a far office.
inline constexpr auto kOneWayDelay = std::chrono::milliseconds(25);
inline constexpr double kRoundTripSeconds = 2 * std::chrono::duration<double>(kOneWayDelay).count();
// A fresh connection with a resumed TLS 1.2 session: the TCP handshake, the
// abbreviated TLS handshake, the request and its answer.
inline constexpr int kRoundTripsPerResumedRequest = 3;
