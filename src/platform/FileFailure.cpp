/*
 * Turns the error number of a failed file operation into a kind, and the kind into Russian advice
 * the user can act on. TFileError pairs the kind from one of two switch tables with the system's
 * own text; the fileFailureAdvice overloads choose the sentence, and fileFailureMessage puts the
 * failed action in front. The disk is touched only for a denied access, when a probe file tells a
 * protected file from a folder that takes none.
 */
#include "platform/FileFailure.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <system_error>

#ifdef _WIN32
#include "platform/WindowsApi.h"
#endif

namespace {

// Windows' error numbers, spelled out so that the table builds and is tested
// on every system.
constexpr unsigned long kWindowsAccessDenied = 5;
constexpr unsigned long kWindowsWriteProtect = 19;
constexpr unsigned long kWindowsSharingViolation = 32;
constexpr unsigned long kWindowsLockViolation = 33;
constexpr unsigned long kWindowsHandleDiskFull = 39;
constexpr unsigned long kWindowsDiskFull = 112;
constexpr unsigned long kWindowsUserMappedFile = 1224;
constexpr unsigned long kWindowsDiskQuotaExceeded = 1295;

#ifdef _WIN32
static_assert(kWindowsAccessDenied == ERROR_ACCESS_DENIED && kWindowsWriteProtect == ERROR_WRITE_PROTECT &&
              kWindowsSharingViolation == ERROR_SHARING_VIOLATION && kWindowsLockViolation == ERROR_LOCK_VIOLATION &&
              kWindowsHandleDiskFull == ERROR_HANDLE_DISK_FULL && kWindowsDiskFull == ERROR_DISK_FULL &&
              kWindowsUserMappedFile == ERROR_USER_MAPPED_FILE);

QString windowsMessage(DWORD error) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text, so the buffer argument is
    // really the address of our pointer, and LocalFree releases it once QString holds a copy.
    // IGNORE_INSERTS leaves placeholders such as %1 as they are, since no arguments are passed for
    // them.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // System messages end with a line break; trimming it here lets the check for the full stop
    // below see the last real character.
    QString message = length > 0 ? QString::fromWCharArray(buffer, static_cast<qsizetype>(length)).trimmed()
                                 : QStringLiteral("ошибка %1").arg(error);
    if (buffer != nullptr)
        LocalFree(buffer);
    // The system ends its sentences with a full stop; the text goes in brackets.
    if (message.endsWith(QLatin1Char('.')))
        message.chop(1);
    return message;
}
#endif

}  // namespace

TFileFailureKind fileFailureKindOfErrno(int error) {
    switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    // Not every platform defines EDQUOT. A used-up quota is cured like a full disk, by deleting
    // files.
    case EDQUOT:
#endif
        return TFileFailureKind::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
        return TFileFailureKind::NoPermission;
    case EBUSY:
    case ETXTBSY:
        return TFileFailureKind::LockedByProgram;
    default:
        return TFileFailureKind::Other;
    }
}

TFileFailureKind fileFailureKindOfWindowsError(unsigned long error) {
    switch (error) {
    case kWindowsDiskFull:
    case kWindowsHandleDiskFull:
    case kWindowsDiskQuotaExceeded:
        return TFileFailureKind::DiskFull;
    case kWindowsAccessDenied:
    case kWindowsWriteProtect:
        return TFileFailureKind::NoPermission;
    case kWindowsSharingViolation:
    case kWindowsLockViolation:
    // A file that a program has mapped into memory is as busy as an open one, so it gets the same
    // advice.
    case kWindowsUserMappedFile:
        return TFileFailureKind::LockedByProgram;
    default:
        return TFileFailureKind::Other;
    }
}

TFileError TFileError::ofErrno(int error) {
    // The generic category reads the number as errno on Windows too, where the system category
    // would take it for a Windows error code.
    return {fileFailureKindOfErrno(error), QString::fromStdString(std::generic_category().message(error))};
}

TFileError TFileError::ofSystemError(unsigned long error) {
#ifdef _WIN32
    return {fileFailureKindOfWindowsError(error), windowsMessage(static_cast<DWORD>(error))};
#else
    return ofErrno(static_cast<int>(error));
#endif
}

// Later calls may overwrite errno or GetLastError(), so this must run right after the failed call,
// before any cleanup.
TFileError TFileError::last() {
#ifdef _WIN32
    return ofSystemError(GetLastError());
#else
    return ofErrno(errno);
#endif
}

TFolderState folderStateOf(const QString& path) {
    // Qt replaces XXXXXX with characters that give an unused name, so no existing file is touched,
    // and the destructor removes the probe on return. For /data/out.csv the probe is made in
    // /data. Any failure to open it counts as TakesNoFiles, whatever the cause.
    QTemporaryFile probe(QFileInfo(path).absoluteDir().filePath(QStringLiteral(".orvanta-проверка-XXXXXX")));
    return probe.open() ? TFolderState::TakesFiles : TFolderState::TakesNoFiles;
}

QString fileFailureAdvice(TFileFailureKind kind, TFolderState folder) {
    switch (kind) {
    case TFileFailureKind::DiskFull:
        return QStringLiteral("на диске не осталось места. Освободите место на диске (удалите ненужные файлы "
                              "или очистите корзину) и повторите");
    case TFileFailureKind::NoPermission:
        // This is the only kind for which the folder's state changes the answer.
        if (folder == TFolderState::TakesFiles)
            return QStringLiteral("файл открыт в Excel или у него стоит отметка «Только чтение». Закройте его в "
                                  "Excel или снимите эту отметку (правая кнопка мыши на файле\u00A0→ «Свойства») и "
                                  "повторите");
        return QStringLiteral("в эту папку нельзя записывать файлы. Перенесите папку программы туда, где можно, "
                              "например в C:\\Orvanta, и запускайте программу оттуда");
    case TFileFailureKind::LockedByProgram:
        return QStringLiteral("файл открыт в другой программе, например в Excel. Закройте его там и повторите");
    case TFileFailureKind::Other:
        break;
    }
    return {};
}

QString fileFailureAdvice(const TFileError& error, const QString& path) {
    // For the other kinds TakesFiles is a mere filler that the called overload does not read,
    // which spares them the probe file.
    const QString advice = fileFailureAdvice(
        error.kind, error.kind == TFileFailureKind::NoPermission ? folderStateOf(path) : TFolderState::TakesFiles);
    if (advice.isEmpty() || error.systemText.isEmpty())
        return advice;
    return advice + QStringLiteral(" (") + error.systemText + QLatin1Char(')');
}

QString fileFailureMessage(const QString& what, const TFileError& error, const QString& path) {
    const QString advice = fileFailureAdvice(error, path);
    // With kind Other the advice is empty, so the system's text stands alone after the colon,
    // without brackets.
    return what + QStringLiteral(": ") + (advice.isEmpty() ? error.systemText : advice);
}
