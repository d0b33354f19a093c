#include "platform/FileSystem.h"

#include "platform/WindowsApi.h"

namespace {

std::wstring toWide(const std::string& utf8) {
    if (utf8.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

// A folder opens only with backup semantics; reading the identity needs no
// access right, so a file another program holds open still answers.
HANDLE openForIdentity(const std::string& pathUtf8) {
    return CreateFileW(toWide(pathUtf8).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identityOf(const std::string& pathUtf8, BY_HANDLE_FILE_INFORMATION& information) {
    const HANDLE file = openForIdentity(pathUtf8);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(file, &information) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

bool isSameFile(const std::string& oneUtf8, const std::string& otherUtf8) {
    BY_HANDLE_FILE_INFORMATION one{};
    BY_HANDLE_FILE_INFORMATION other{};
    if (!identityOf(oneUtf8, one) || !identityOf(otherUtf8, other))
        return false;
    return one.dwVolumeSerialNumber == other.dwVolumeSerialNumber && one.nFileIndexHigh == other.nFileIndexHigh &&
           one.nFileIndexLow == other.nFileIndexLow;
}

unsigned long replaceFile(const std::string& finishedUtf8, const std::string& targetUtf8) {
    const std::wstring finished = toWide(finishedUtf8);
    const std::wstring target = toWide(targetUtf8);
    const HANDLE file =
        CreateFileW(finished.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    const bool flushed = FlushFileBuffers(file) != 0;
    const DWORD flushError = GetLastError();
    CloseHandle(file);
    if (!flushed)
        return flushError;
    // A read-only target makes the move fail with "access denied", which is
    // what the user asked for by marking it so.
    if (!MoveFileExW(finished.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return GetLastError();
    return 0;
}
