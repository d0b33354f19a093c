/*
 * Walks through consecutive numbers until the caller's function accepts one.
 */
#include "platform/NumberedFile.h"

namespace {
qint32 numberAt(qint32 first, int step) {
    // Unsigned addition wraps where signed overflow would be undefined: 2147483647 plus step 1
    // gives -2147483648.
    return static_cast<qint32>(static_cast<quint32>(first) + static_cast<quint32>(step));
}
}  // namespace

std::optional<qint32> takeNumberedName(qint32 first, const std::function<bool(qint32 number)>& take) {
    for (int step = 0; step < kNumberedNamesTried; ++step) {
        if (take(numberAt(first, step)))
            return numberAt(first, step);
    }
    return std::nullopt;
}

qint32 lastNumberedName(qint32 first) { return numberAt(first, kNumberedNamesTried - 1); }
