#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

// Files named by a number (data<N>.csv, log-<N>.txt) take the tick count as
// their number, which starts again at every boot: a name already taken goes
// on to the next number, so that a file of an earlier run is never replaced.

// How many numbers are tried before a folder counts as full.
inline constexpr int kNumberedNamesTried = 1000;

// Tries first, first + 1, ... (wrapping as a signed 32-bit number) until
// take makes the file of one of them: take returns false when that name is
// taken, and throws for any other failure. The number taken, or nothing when
// all were taken.
std::optional<qint32> takeNumberedName(qint32 first, const std::function<bool(qint32 number)>& take);

// The last number takeNumberedName tries, for the message that all were taken.
qint32 lastNumberedName(qint32 first);
