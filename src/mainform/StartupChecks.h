#pragma once

#include <QString>
#include <optional>

// The caption of the box a start-up check shows.
QString startupWarningCaption();

// Whether the program may start from its folder: not from inside an archive
// ("Rar$" in the path), not from a temporary folder ("\Temp\" in any case),
// not without the TLS library it loads from its folder (when it loads one).
// The text of the box that says why it may not, or nothing when it may.
std::optional<QString> startupRefusal(const QString& programFolder, const QString& tlsLibraryFile);
