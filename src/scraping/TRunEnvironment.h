#pragma once

#include "collections/TContinuation.h"
#include "platform/Platform.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// What a run takes from its surroundings; tests replace the clock and sleep.
struct TRunEnvironment {
    QString programFolder;  // with a trailing separator
    QString baseUrl;
    std::function<std::uint32_t()> tickCount;
    std::function<void(std::uint32_t milliseconds)> sleep;
    // The desktop "open" of the results at the end; what it answers is logged
    // when no program took the file.
    std::function<TShellOpenOutcome(const QString& path)> openResultsFile;
    // The skip list's file. Unset: "skip.txt" in the program folder, as the
    // window reads it. An empty path: no skip list at all. Results files named
    // in it by a relative path are looked for in the program folder.
    std::optional<QString> skipFile = std::nullopt;
    // The collection this run continues, when it continues one.
    std::optional<TContinuation> continuation = std::nullopt;
    // Asks the system not to sleep while the run goes on (true), and lets it
    // sleep again (false), on the run's thread. Unset: nothing is asked.
    std::function<void(bool awake)> keepSystemAwake = nullptr;

    // The real clock, sleep, desktop "open" action and power request, for the
    // program.
    static TRunEnvironment system(const QString& programFolder, const QString& baseUrl);
};
