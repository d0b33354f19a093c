#pragma once

#include <cstdint>
#include <string>

// The operating system's services the program uses. Qt-free; one source file
// per OS where they differ.

// Milliseconds since system start, wrapping at 2^32.
std::uint32_t tickCount();

void sleepMilliseconds(std::uint32_t milliseconds);

// Asks the system not to sleep while the calling thread works (a run of
// hours on an office computer nobody touches), or lets it sleep again. The
// display may still turn off. Windows ties the request to the thread: it
// ends with the thread at the latest. A no-op elsewhere.
void keepSystemAwake(bool awake);

// The folder holding the executable, in UTF-8 with a trailing separator.
std::string executableFolder();

// Asks the desktop to "open" a file or web address in a normal window; the
// answer is ignored. Any thread may call it.
void shellOpen(const std::string& fileOrUrlUtf8);

enum class TShellOpenOutcome { Opened, NoProgram, Failed };

// Asks the desktop to "open" a file in a normal window and says how that
// went, without any box of the shell's own: the caller tells the user. Call
// it on the UI thread.
TShellOpenOutcome shellOpenDocument(const std::string& pathUtf8);

// Shows the file's folder with the file selected where the desktop can (on
// Windows, Explorer), else the folder. The answer is ignored.
void shellShowInFolder(const std::string& pathUtf8);

// Ends the process at once with the exit code: no exit handlers, no library
// teardown. For a program whose files are all written and closed.
[[noreturn]] void endProcessNow(int exitCode);
