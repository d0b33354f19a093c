#include "results/TResultsFile.h"

#include "platform/FileFailure.h"
#include "platform/TFailure.h"
#include "results/ResultsLine.h"

#include <optional>

#ifdef _WIN32
#include "platform/WindowsApi.h"

#include <algorithm>
#else
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// A new file's name is already taken; createNew() answers it.
struct TNameTaken {};

// Failures of the system calls below: none, or the error they left.
using TMaybeError = std::optional<TFileError>;

const TFileError kNothingTaken{TFileFailureKind::Other, QStringLiteral("система не приняла ни одного байта")};

}  // namespace

#ifdef _WIN32

struct TResultsFile::THandle {
    HANDLE file = INVALID_HANDLE_VALUE;
    // The bytes of the header and the rows written whole.
    qint64 completeSize = 0;
};

namespace {

HANDLE openFile(const QString& path, bool newOnly) {
    const std::wstring nativePath = path.toStdWString();
    // Other programs may read the file while the run writes it, but not write it.
    return CreateFileW(nativePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       newOnly ? CREATE_NEW : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool nameTaken() {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool isOpen(HANDLE file) { return file != INVALID_HANDLE_VALUE; }

TMaybeError writeAll(HANDLE file, const char* data, qsizetype size) {
    while (size > 0) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min<qsizetype>(size, 1 << 30));
        if (!WriteFile(file, data, piece, &written, nullptr))
            return TFileError::last();
        if (written == 0)
            return kNothingTaken;
        data += written;
        size -= static_cast<qsizetype>(written);
    }
    return {};
}

bool truncateTo(HANDLE file, qint64 size) {
    LARGE_INTEGER position;
    position.QuadPart = size;
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

TMaybeError flushAndClose(HANDLE file) {
    TMaybeError error;
    if (!FlushFileBuffers(file))
        error = TFileError::last();
    if (!CloseHandle(file) && !error)
        error = TFileError::last();
    return error;
}

}  // namespace

#else

struct TResultsFile::THandle {
    int file = -1;
    // The bytes of the header and the rows written whole.
    qint64 completeSize = 0;
};

namespace {

int openFile(const QString& path, bool newOnly) {
    const QByteArray nativePath = QFile::encodeName(path);
    const int creation = newOnly ? O_CREAT | O_EXCL : O_CREAT | O_TRUNC;
    int file = -1;
    do {
        file = ::open(nativePath.constData(), O_WRONLY | creation | O_CLOEXEC, 0644);
    } while (file < 0 && errno == EINTR);
    return file;
}

bool nameTaken() { return errno == EEXIST; }

bool isOpen(int file) { return file >= 0; }

// A partial write is continued: the next call either takes the rest or names
// the failure.
TMaybeError writeAll(int file, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(file, data, static_cast<std::size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return TFileError::last();
        }
        if (written == 0)
            return kNothingTaken;
        data += written;
        size -= written;
    }
    return {};
}

bool truncateTo(int file, qint64 size) {
    return ::ftruncate(file, static_cast<off_t>(size)) == 0 && ::lseek(file, static_cast<off_t>(size), SEEK_SET) >= 0;
}

// Files that cannot be synchronised at all (a pipe, a device) are not a failure.
TMaybeError flushAndClose(int file) {
    TMaybeError error;
    if (::fsync(file) != 0 && errno != EINVAL && errno != EROFS && errno != ENOTSUP)
        error = TFileError::last();
    // close() is not repeated on EINTR: on Linux the descriptor is gone anyway.
    if (::close(file) != 0 && errno != EINTR && !error)
        error = TFileError::last();
    return error;
}

}  // namespace

#endif

TResultsFile::TResultsFile(const QString& path, TResultsKind kind) : TResultsFile(path, kind, TCreation::Replace) {}

std::unique_ptr<TResultsFile> TResultsFile::createNew(const QString& path, TResultsKind kind) {
    try {
        return std::unique_ptr<TResultsFile>(new TResultsFile(path, kind, TCreation::NewOnly));
    } catch (const TNameTaken&) {
        return nullptr;
    }
}

TResultsFile::TResultsFile(const QString& path, TResultsKind kind, TCreation creation)
    : m_path(path), m_handle(std::make_unique<THandle>()) {
    m_handle->file = openFile(path, creation == TCreation::NewOnly);
    if (!isOpen(m_handle->file)) {
        if (creation == TCreation::NewOnly && nameTaken())
            throw TNameTaken{};
        throw TFailure(fileFailureMessage(QStringLiteral("Не удалось создать файл %1").arg(path), TFileError::last(), path));
    }
    try {
        const QByteArray header = resultsHeaderLineBytes(kind);
        writeBytes(header);
        writeBytes(kLineEnd);
        m_handle->completeSize = header.size() + kLineEnd.size();
    } catch (...) {
        // No destructor runs for an object whose constructor throws.
        flushAndClose(m_handle->file);
        m_handle.reset();
        throw;
    }
}

TResultsFile::~TResultsFile() {
    if (m_handle && isOpen(m_handle->file)) {
        flushAndClose(m_handle->file);
        m_handle.reset();
    }
}

void TResultsFile::writeRow(std::span<const QString> fields) {
    // The text and its line end go out as two writes, so an abrupt end can at
    // worst leave the last row without its line end.
    const QByteArray row = resultsLineBytes(fields);
    try {
        writeBytes(row);
        writeBytes(kLineEnd);
    } catch (const TFailure& failure) {
        // A full disk takes part of a row: cut it off again, so that the file
        // still ends with a complete row and stays a valid table.
        if (m_handle && isOpen(m_handle->file) && !truncateTo(m_handle->file, m_handle->completeSize)) {
            const QString reason = TFileError::last().systemText;
            throw TFailure(failure.message() +
                           QStringLiteral("; оборванную последнюю строку убрать не удалось: %1").arg(reason));
        }
        throw;
    }
    m_handle->completeSize += row.size() + kLineEnd.size();
}

void TResultsFile::close() {
    if (!m_handle || !isOpen(m_handle->file))
        return;
    const auto file = m_handle->file;
    m_handle.reset();
    if (const TMaybeError error = flushAndClose(file))
        throw TFailure(fileFailureMessage(QStringLiteral("Не удалось закрыть файл %1").arg(m_path), *error, m_path));
}

void TResultsFile::writeBytes(const QByteArray& bytes) {
    if (!m_handle || !isOpen(m_handle->file))
        throw TFailure(QStringLiteral("Файл %1 уже закрыт").arg(m_path));
    if (const TMaybeError error = writeAll(m_handle->file, bytes.constData(), bytes.size()))
        throw TFailure(fileFailureMessage(QStringLiteral("Не удалось записать файл %1").arg(m_path), *error, m_path));
}
