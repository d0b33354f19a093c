#include "platform/Platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

std::uint32_t tickCount() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto milliseconds = static_cast<unsigned long long>(now.tv_sec) * 1000ULL +
                              static_cast<unsigned long long>(now.tv_nsec) / 1000000ULL;
    return static_cast<std::uint32_t>(milliseconds);
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

// A desktop's power manager on Linux is not asked: the program is made for
// Windows, and a server does not sleep.
void keepSystemAwake(bool /*awake*/) {}

std::string executableFolder() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0) {
        return "./";
    }
    std::string folder(path, static_cast<std::size_t>(length));
    folder.erase(folder.find_last_of('/') + 1);
    return folder;
}

void shellOpen(const std::string& fileOrUrlUtf8) {
    // A shell starts the desktop's opener in the background and exits at once,
    // so nothing is left to reap. The target travels as an argument, never as
    // part of the command text.
    char shell[] = "sh";
    char option[] = "-c";
    char command[] = "xdg-open \"$1\" >/dev/null 2>&1 </dev/null &";
    char name[] = "sh";
    char* arguments[] = {shell, option, command, name, const_cast<char*>(fileOrUrlUtf8.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, shell, nullptr, nullptr, arguments, environ) == 0) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

namespace {
// How long xdg-open is given to say that it found no program; past that it is
// taken to have started one (some desktops keep it waiting for the program).
constexpr int kOpenAnswerMilliseconds = 3000;
constexpr int kOpenPollMilliseconds = 20;
// xdg-open's codes for "a required tool could not be found" and "the action
// failed", which is what it answers for a file no program takes.
constexpr int kXdgToolMissing = 3;
constexpr int kXdgActionFailed = 4;

pid_t spawnQuietly(const char* program, const std::string& argument) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* arguments[] = {const_cast<char*>(program), const_cast<char*>(argument.c_str()), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}
}  // namespace

TShellOpenOutcome shellOpenDocument(const std::string& pathUtf8) {
    const pid_t child = spawnQuietly("xdg-open", pathUtf8);
    if (child < 0) {
        return TShellOpenOutcome::NoProgram;
    }
    for (int waited = 0; waited < kOpenAnswerMilliseconds; waited += kOpenPollMilliseconds) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
                return TShellOpenOutcome::Opened;
            }
            const bool noProgram = WIFEXITED(status) && (WEXITSTATUS(status) == kXdgToolMissing ||
                                                         WEXITSTATUS(status) == kXdgActionFailed);
            return noProgram ? TShellOpenOutcome::NoProgram : TShellOpenOutcome::Failed;
        }
        if (ended < 0 && errno != EINTR) {
            return TShellOpenOutcome::Opened;
        }
        sleepMilliseconds(kOpenPollMilliseconds);
    }
    // Still waiting for the program it started: reaped when it ends.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return TShellOpenOutcome::Opened;
}

void shellShowInFolder(const std::string& pathUtf8) {
    const std::string::size_type slash = pathUtf8.find_last_of('/');
    shellOpen(slash == std::string::npos ? std::string(".") : pathUtf8.substr(0, slash + 1));
}

void endProcessNow(int exitCode) { std::_Exit(exitCode); }
