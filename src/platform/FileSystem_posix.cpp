#include "platform/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openRetrying(const char* path, int flags) {
    int file = -1;
    do {
        file = ::open(path, flags | O_CLOEXEC);
    } while (file < 0 && errno == EINTR);
    return file;
}

// Returns 0 or the error. A file system that cannot synchronise at all is
// not a failure: there is nothing more to wait for.
int synchronise(const char* path, int flags) {
    const int file = openRetrying(path, flags);
    if (file < 0)
        return errno;
    int error = 0;
    if (::fsync(file) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        error = errno;
    ::close(file);
    return error;
}

std::string folderOf(const std::string& path) {
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool isSameFile(const std::string& oneUtf8, const std::string& otherUtf8) {
    struct stat one {};
    struct stat other {};
    if (::stat(oneUtf8.c_str(), &one) != 0 || ::stat(otherUtf8.c_str(), &other) != 0)
        return false;
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

unsigned long replaceFile(const std::string& finishedUtf8, const std::string& targetUtf8) {
    // rename() needs only the folder's permission; a file the user made
    // read-only is a file the user wants kept.
    if (::access(targetUtf8.c_str(), F_OK) == 0 && ::access(targetUtf8.c_str(), W_OK) != 0)
        return static_cast<unsigned long>(errno);
    if (const int error = synchronise(finishedUtf8.c_str(), O_RDONLY); error != 0)
        return static_cast<unsigned long>(error);
    if (::rename(finishedUtf8.c_str(), targetUtf8.c_str()) != 0)
        return static_cast<unsigned long>(errno);
    // The new name itself must reach the disk too; the file is in place by
    // now, so a folder that cannot be synchronised is no failure of it.
    synchronise(folderOf(targetUtf8).c_str(), O_RDONLY | O_DIRECTORY);
    return 0;
}
