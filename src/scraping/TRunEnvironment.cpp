/*
 * Builds the program's own environment from platform calls, leaving the skip file and the
 * continuation unset, so a run reads the folder's skip.txt and continues nothing unless the caller
 * fills them in.
 */
#include "scraping/TRunEnvironment.h"

#include "platform/Platform.h"
#include "platform/QtPlatform.h"

TRunEnvironment TRunEnvironment::system(const QString& programFolder, const QString& baseUrl) {
    // The values go by position, in the order the struct declares its fields.
    return {programFolder, baseUrl, [] { return ::tickCount(); },
            [](std::uint32_t milliseconds) { sleepMilliseconds(milliseconds); },
            [](const QString& path) {
                const TShellOpenOutcome outcome = shellOpenFile(path);
                // The user still finds the file: its folder opens with it selected.
                if (outcome == TShellOpenOutcome::NoProgram) {
                    shellShowInFolder(path);
                }
                return outcome;
            },
            std::nullopt,
            std::nullopt,
            [](bool awake) { ::keepSystemAwake(awake); }};
}
