#include "results/XlsxError.h"

#include "platform/FileFailure.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>

namespace {

// libxlsxwriter writes through the C runtime, which leaves errno.
TFileError runtimeError(int error) {
    TFileError found = TFileError::ofErrno(error);
#ifdef _WIN32
    // The C runtime folds a file that Excel holds open into EACCES; its
    // _doserrno keeps the system's own number, which tells the two apart.
    if (error == EACCES && _doserrno != 0)
        found.kind = fileFailureKindOfWindowsError(_doserrno);
#endif
    return found;
}

// What the user can do about it, or the system's text alone.
QString fileReason(const QString& what, const TFileError& error, const QString& path) {
    const QString advice = fileFailureAdvice(error, path);
    return advice.isEmpty() ? what + error.systemText : advice;
}

}  // namespace

QString xlsxErrorText(int error, const QString& path) {
    // Read first: the texts below must not disturb it.
    const int systemError = errno;
    const TFileError fileError = runtimeError(systemError);
    switch (static_cast<lxw_error>(error)) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("недостаточно памяти");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return fileReason(QStringLiteral("не удалось создать файл: "), fileError, path);
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return fileReason(QStringLiteral("не удалось записать или прочитать временный файл: "), fileError, path);
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return fileReason(QStringLiteral("не удалось записать файл: "), fileError, path);
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("текст длиннее 32 767 знаков, больше в ячейку Excel не помещается");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE:
        return QStringLiteral("строк больше, чем помещается на лист Excel (1 048 576)");
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED:
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER:
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE:
    case LXW_ERROR_SHEETNAME_ALREADY_USED:
        return QStringLiteral("недопустимое имя листа (") +
               QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(error))) + QLatin1Char(')');
    default:
        return QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(error)));
    }
}
