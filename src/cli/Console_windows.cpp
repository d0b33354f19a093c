#include "cli/Console.h"

#include "platform/CodePages.h"
#include "platform/WindowsApi.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

namespace {

HANDLE handleOf(TStream stream) { return GetStdHandle(stream == TStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

// The console calls the handler on a new thread for every press, so the
// second press is seen even while the first one's work is still under way.
// The events are made by the first watch and never closed: a handler already
// running when a watch ends may still set them.
std::atomic<int> g_presses{0};
HANDLE g_pressed = nullptr;
HANDLE g_quit = nullptr;

// The system gives a console program about five seconds after a close,
// logoff or shutdown event before it ends the program itself; the handler
// returns a little before, to end the process on its own terms.
constexpr DWORD kEndingGraceMilliseconds = 4500;

BOOL WINAPI onControlEvent(DWORD event) {
    const bool ending = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !ending) {
        return FALSE;
    }
    if (g_presses.fetch_add(1) > 0 && !ending) {
        TerminateProcess(GetCurrentProcess(), kInterruptedExitCode);
    }
    SetEvent(g_pressed);
    if (ending) {
        // The process ends when this returns: not before the run has saved its log.
        WaitForSingleObject(g_quit, kEndingGraceMilliseconds);
    }
    return TRUE;
}

}  // namespace

bool isTerminal(TStream stream) {
    DWORD mode = 0;
    return GetConsoleMode(handleOf(stream), &mode) != 0;
}

int terminalColumns(TStream stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handleOf(stream), &info) == 0) {
        return 0;
    }
    return info.srWindow.Right - info.srWindow.Left + 1;
}

// A console shows UTF-16 whatever its code page; a file or a pipe gets the
// default code page, as the log file does.
void writeText(TStream stream, std::u16string_view text) {
    const HANDLE handle = handleOf(stream);
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) == 0) {
        writeBytes(stream, encodeDefaultCodePage(text));
        return;
    }
    constexpr std::size_t kPiece = 8192;
    while (!text.empty()) {
        const DWORD length = static_cast<DWORD>(std::min(kPiece, text.size()));
        DWORD written = 0;
        if (WriteConsoleW(handle, text.data(), length, &written, nullptr) == 0 || written == 0) {
            return;
        }
        text.remove_prefix(written);
    }
}

void writeBytes(TStream stream, std::string_view bytes) {
    const HANDLE handle = handleOf(stream);
    while (!bytes.empty()) {
        DWORD written = 0;
        const DWORD length = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
        if (WriteFile(handle, bytes.data(), length, &written, nullptr) == 0 || written == 0) {
            return;
        }
        bytes.remove_prefix(written);
    }
}

// A console made for this program alone lists this one process; one opened by
// cmd.exe or PowerShell lists the shell too.
bool hasOwnConsole() {
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
}

void waitForKey() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || GetConsoleMode(input, &mode) == 0) {
        return;
    }
    // A key pressed before the text appeared does not count.
    FlushConsoleInputBuffer(input);
    for (;;) {
        INPUT_RECORD record{};
        DWORD read = 0;
        if (ReadConsoleInputW(input, &record, 1, &read) == 0 || read == 0) {
            return;
        }
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) {
            return;
        }
    }
}

// Windows sends no signal for a closed pipe: the write just fails.
void keepRunningWhenReadersGo() {}

TInterruptWatch::TInterruptWatch(std::function<void()> onFirstPress) {
    if (g_pressed == nullptr) {
        g_pressed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    if (g_quit == nullptr) {
        g_quit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    if (g_pressed == nullptr || g_quit == nullptr) {
        throw std::runtime_error("CreateEvent failed");
    }
    // What an earlier watch left set.
    ResetEvent(g_pressed);
    ResetEvent(g_quit);
    g_presses = 0;
    m_thread = std::thread([onFirstPress = std::move(onFirstPress)] {
        const HANDLE events[] = {g_pressed, g_quit};
        if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
            onFirstPress();
        }
    });
    SetConsoleCtrlHandler(&onControlEvent, TRUE);
}

TInterruptWatch::~TInterruptWatch() {
    SetConsoleCtrlHandler(&onControlEvent, FALSE);
    SetEvent(g_quit);
    m_thread.join();
}
