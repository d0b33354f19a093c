#pragma once

#include <QString>

// Every text orvanta-cli shows about itself: the usage, the help of every
// command, and the note for a double click in Explorer.

// Writes the whole help on the output stream. Returns exit code 0.
int showHelp();

// A command line that cannot be used: the reason, the usage and where the
// help is, on the error stream. Returns exit code 2.
int usageError(const QString& message);

// The program started from Explorer, with no command: what it is and how to
// use it from a command line.
QString doubleClickText();
