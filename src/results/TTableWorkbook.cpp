#include "results/TTableWorkbook.h"

#include "platform/FileFailure.h"
#include "platform/FileSystem.h"
#include "platform/TFailure.h"
#include "results/XlsxError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <xlsxwriter.h>

namespace {

// libxlsxwriter takes the workbook's name as UTF-8 on every system (on
// Windows it widens it itself).
QByteArray libraryPath(const QString& path) {
#ifdef _WIN32
    return QDir::toNativeSeparators(path).toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// Its temporary files are made by the C runtime's narrow open(), which on
// Windows reads the ANSI code page: a UTF-8 folder name with Cyrillic in it
// would not be found there.
QByteArray temporaryFolderPath(const QString& folder) {
#ifdef _WIN32
    return QDir::toNativeSeparators(folder).toLocal8Bit();
#else
    return QFile::encodeName(folder);
#endif
}

}  // namespace

QString tableTemporaryPath(const QString& target) { return target + QStringLiteral(".tmp"); }

TTableWorkbook::TTableWorkbook(const QString& path)
    : m_path(path),
      m_temporaryPath(tableTemporaryPath(path)),
      m_nativePath(libraryPath(m_temporaryPath)),
      // Beside the workbook: the folder the program writes to anyway, on the
      // disk that must hold the table (a system temp folder may be small, or
      // on Windows, the root of drive C:, closed to users).
      m_temporaryFolder(temporaryFolderPath(QFileInfo(path).absolutePath())) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_temporaryFolder.data();
    m_workbook = workbook_new_opt(m_nativePath.constData(), &options);
    if (m_workbook == nullptr)
        throw TFailure(QStringLiteral("Не удалось начать таблицу %1: недостаточно памяти").arg(m_path));
    m_formats.header = workbook_add_format(m_workbook);
    m_formats.date = workbook_add_format(m_workbook);
    m_formats.link = workbook_get_default_url_format(m_workbook);
    m_formats.dateTime = workbook_add_format(m_workbook);
    if (m_formats.header == nullptr || m_formats.date == nullptr || m_formats.link == nullptr ||
        m_formats.dateTime == nullptr) {
        lxw_workbook_free(m_workbook);
        throw TFailure(QStringLiteral("Не удалось начать таблицу %1: недостаточно памяти").arg(m_path));
    }
    format_set_bold(m_formats.header);
    format_set_num_format(m_formats.date, "dd.mm.yyyy");
    format_set_num_format(m_formats.dateTime, "dd.mm.yyyy hh:mm:ss");
}

TTableWorkbook::~TTableWorkbook() {
    if (m_workbook != nullptr)
        lxw_workbook_free(m_workbook);
}

TTableSheet& TTableWorkbook::addSheet(const QString& name, std::vector<TTableColumn> columns, TSheetLayout layout) {
    if (m_workbook == nullptr)
        throw TFailure(QStringLiteral("Таблица %1 уже закрыта").arg(m_path));
    const QByteArray utf8 = name.toUtf8();
    if (const lxw_error invalid = workbook_validate_sheet_name(m_workbook, utf8.constData()); invalid != LXW_NO_ERROR)
        throw TFailure(
            QStringLiteral("Не удалось записать таблицу %1: лист «%2»: %3").arg(m_path, name, xlsxErrorText(invalid, m_path)));
    lxw_worksheet* sheet = workbook_add_worksheet(m_workbook, utf8.constData());
    if (sheet == nullptr)
        throw TFailure(QStringLiteral("Не удалось записать таблицу %1: лист «%2» не создан (временный файл в %3)")
                           .arg(m_path, name, QDir::toNativeSeparators(QFileInfo(m_path).absolutePath())));
    m_sheets.push_back(std::make_unique<TTableSheet>(sheet, m_path, name, std::move(columns), layout, m_formats));
    return *m_sheets.back();
}

void TTableWorkbook::close() {
    if (m_workbook == nullptr)
        return;
    try {
        for (const std::unique_ptr<TTableSheet>& sheet : m_sheets)
            sheet->finish();
    } catch (const TFailure&) {
        lxw_workbook_free(m_workbook);
        m_workbook = nullptr;
        throw;
    }
    // workbook_close frees the workbook, and with it libxlsxwriter's own
    // temporary files, whatever it answers.
    lxw_workbook* workbook = m_workbook;
    m_workbook = nullptr;
    if (const lxw_error error = workbook_close(workbook); error != LXW_NO_ERROR)
        fail(xlsxErrorText(error, m_path));
    // Excel holding the earlier table open is the usual cause on Windows
    // (access denied, or a sharing violation): the message says to close it
    // there, or to take off a read-only mark; another folder only when this
    // one takes no files.
    if (const unsigned long error = replaceFile(m_temporaryPath.toStdString(), m_path.toStdString()); error != 0) {
        const TFileError fileError = TFileError::ofSystemError(error);
        const QString advice = fileFailureAdvice(fileError, m_path);
        fail(advice.isEmpty() ? fileError.systemText : advice);
    }
}

// Only the temporary file goes: the target is the user's, and stays as it was.
void TTableWorkbook::fail(const QString& reason) const {
    QFile::remove(m_temporaryPath);
    throw TFailure(QStringLiteral("Не удалось записать таблицу %1: %2").arg(m_path, reason));
}
