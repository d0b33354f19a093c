#pragma once

#include <functional>
#include <string_view>
#include <thread>

// The console program's streams and its Ctrl-C. Qt-free; one source file per OS.

enum class TStream { Output, Error };

// The exit code of a program ended by Ctrl-C, as shells report one killed by SIGINT.
inline constexpr int kInterruptedExitCode = 130;

// True when the stream is a terminal (on Windows, a console).
bool isTerminal(TStream stream);

// The terminal's width in characters; 0 when unknown.
int terminalColumns(TStream stream);

// Text for a person: on a Windows console as UTF-16, elsewhere in the default
// 8-bit code page.
void writeText(TStream stream, std::u16string_view text);

// Bytes as they are. A stream that is closed or broken takes nothing more,
// and the program goes on.
void writeBytes(TStream stream, std::string_view bytes);

// True when the console is the program's alone, shared with no shell: it
// was started by a double click and its window closes with it. Always false
// outside Windows.
bool hasOwnConsole();

// Waits for a key pressed on the console; returns at once without one.
void waitForKey();

// A reader that goes away (a pipe closed early) must not end the program in
// the middle of a run: writes to it fail instead. Call once, at the start.
void keepRunningWhenReadersGo();

// Ctrl-C (SIGINT; on Windows the console's Ctrl-C and Ctrl-Break) while the
// object lives, and the requests to end that come without a key: SIGTERM and
// SIGHUP, and on Windows the console window closed, a logoff and a shutdown.
// The first press calls onFirstPress on a thread of the object's own, never
// inside a signal handler, so it may lock and write; a later press ends the
// process at once with kInterruptedExitCode, even while that call is still
// busy. Windows ends the process as soon as its handler returns from a close,
// logoff or shutdown, so that handler holds it until the object is destroyed
// (the run has ended and saved its log), within the time the system allows.
// One object at a time; what the handler uses is made by the first one and
// lives as long as the process.
class TInterruptWatch {
public:
    explicit TInterruptWatch(std::function<void()> onFirstPress);
    // Ctrl-C has its default effect again; a call of onFirstPress under way
    // is waited for.
    ~TInterruptWatch();
    TInterruptWatch(const TInterruptWatch&) = delete;
    TInterruptWatch& operator=(const TInterruptWatch&) = delete;

private:
    std::thread m_thread;
};
