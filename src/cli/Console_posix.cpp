#include "cli/Console.h"

#include "platform/CodePages.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int descriptorOf(TStream stream) { return stream == TStream::Output ? STDOUT_FILENO : STDERR_FILENO; }

// What the signal handler may touch: a lock-free counter and a pipe that
// wakes the watch's thread. The pipe is made by the first watch and never
// closed: a handler already running on another thread when a watch ends may
// still write to it.
std::atomic<int> g_presses{0};
int g_wakeRead = -1;
int g_wakeWrite = -1;
constexpr char kPressed = 'p';
constexpr char kQuit = 'q';

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free counter");

extern "C" void onInterrupt(int /*signal*/) {
    if (g_presses.fetch_add(1) > 0) {
        _exit(kInterruptedExitCode);
    }
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = write(g_wakeWrite, &kPressed, 1);
    errno = savedErrno;
}

// SIGTERM (cron, systemd, timeout) and SIGHUP (the terminal gone) ask the
// run to end as Ctrl-C does, so its log is saved; they count as presses too.
void setInterruptHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Calls the run is blocked in go on; the run notices the stop itself.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
}

// Both ends non-blocking: the handler never waits, and a watch can empty
// what an earlier one left unread.
void makeWakePipe() {
    if (g_wakeRead >= 0) {
        return;
    }
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("pipe2() failed");
    }
    g_wakeRead = pipeEnds[0];
    g_wakeWrite = pipeEnds[1];
}

void emptyWakePipe() {
    for (;;) {
        char message = 0;
        const ssize_t length = read(g_wakeRead, &message, 1);
        if (length <= 0 && !(length < 0 && errno == EINTR)) {
            return;
        }
    }
}

// The next message, waiting for one.
char nextWakeMessage() {
    for (;;) {
        pollfd readable{g_wakeRead, POLLIN, 0};
        if (poll(&readable, 1, -1) < 0) {
            continue;
        }
        char message = 0;
        if (read(g_wakeRead, &message, 1) == 1) {
            return message;
        }
    }
}

}  // namespace

bool isTerminal(TStream stream) { return isatty(descriptorOf(stream)) == 1; }

int terminalColumns(TStream stream) {
    winsize size{};
    return ioctl(descriptorOf(stream), TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void writeText(TStream stream, std::u16string_view text) { writeBytes(stream, encodeDefaultCodePage(text)); }

void writeBytes(TStream stream, std::string_view bytes) {
    const int descriptor = descriptorOf(stream);
    while (!bytes.empty()) {
        const ssize_t written = write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// A terminal here always belongs to the shell that started the program.
bool hasOwnConsole() { return false; }

void waitForKey() {}

void keepRunningWhenReadersGo() { std::signal(SIGPIPE, SIG_IGN); }

TInterruptWatch::TInterruptWatch(std::function<void()> onFirstPress) {
    makeWakePipe();
    emptyWakePipe();
    g_presses = 0;
    m_thread = std::thread([onFirstPress = std::move(onFirstPress)] {
        if (nextWakeMessage() == kPressed) {
            onFirstPress();
        }
    });
    setInterruptHandler(&onInterrupt);
}

TInterruptWatch::~TInterruptWatch() {
    setInterruptHandler(SIG_DFL);
    [[maybe_unused]] const ssize_t written = write(g_wakeWrite, &kQuit, 1);
    m_thread.join();
}
