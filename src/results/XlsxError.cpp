#include "results/XlsxError.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <system_error>

QString xlsxErrorText(int error) {
    // Read first: the texts below must not disturb it.
    const int systemError = errno;
    const auto systemReason = [systemError] {
        return QString::fromStdString(std::generic_category().message(systemError));
    };
    switch (static_cast<lxw_error>(error)) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("не хватило памяти");
    case LXW_ERROR_CREATING_XLSX_FILE:
        return QStringLiteral("не удалось создать файл: ") + systemReason();
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("не удалось записать или прочитать временный файл: ") + systemReason();
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("не удалось записать файл: ") + systemReason();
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
