#pragma once

#include "platform/Platform.h"

#include <QDateTime>
#include <QString>

// Qt-side helpers over the platform layer.

// The executable's folder with a trailing native separator.
QString programFolder();

// The user's short date, a blank and the long time (without a time-zone
// name); the time and its blank are left out at exactly midnight.
QString timestamp(const QDateTime& moment);
QString timestampNow();

// The tick count as the signed 32-bit number that names results and log files.
qint32 tickCountAsSigned();

// A native path whatever separators the path has.
TShellOpenOutcome shellOpenFile(const QString& path);
void shellShowInFolder(const QString& path);
void shellOpenUrl(const QString& url);
