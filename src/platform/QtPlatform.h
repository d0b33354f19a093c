#pragma once

#include "platform/Platform.h"

#include <QDateTime>
#include <QString>

// Qt-side helpers over the platform layer.

// Call first in main, before any thread starts. On Windows it keeps Qt's
// regular expressions interpreted for the whole process. Compiled (JIT)
// matching gives each thread that matches a thread-local stack holder with a
// destructor, and the MinGW runtime runs such destructors after it has freed
// that thread's thread-local storage: when a run's thread ended, the holder
// was now and then read from freed memory, the loader swallowed the fault
// with winpthreads' key lock still taken, and the process later hung in its
// exit. Interpreted matching never touches the holder. Elsewhere a no-op.
void keepRegularExpressionsInterpreted();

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
