/*
 * Turns a folder path and a library file name into either a refusal text or nothing. The checks
 * run in order and the first that matches supplies the whole message, so one start shows one
 * reason at most.
 */
#include "mainform/StartupChecks.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {
const QString kExtractHint = QStringLiteral(
    "Для корректной работы программы извлеките файлы программы из архива в отдельную папку. "
    "Это можно сделать, кликнув правой кнопкой мыши на архиве и выбрав пункт меню \"Извлечь все\"");
}  // namespace

QString startupWarningCaption() { return QStringLiteral("Внимание!"); }

std::optional<QString> startupRefusal(const QString& programFolder, const QString& tlsLibraryFile) {
    QStringList lines;
    // With a separator on both sides only a whole folder name matches: a folder "Temp" counts,
    // "Templates" does not.
    const QString separator = QDir::separator();
    if (programFolder.contains(QStringLiteral("Rar$"), Qt::CaseSensitive)) {
        lines = {QStringLiteral("Вы запустили программу изнутри архива!"), kExtractHint};
    } else if (programFolder.contains(separator + QStringLiteral("Temp") + separator, Qt::CaseInsensitive)) {
        lines = {QStringLiteral("Программа запущена из временной папки!"),
                 QStringLiteral("Скорее всего, Вы запустили программу изнутри архива."), kExtractHint};
    } else if (!tlsLibraryFile.isEmpty() && !QFileInfo::exists(programFolder + tlsLibraryFile)) {
        // The two strings are joined as they are, so the folder must end with a separator.
        lines = {QStringLiteral("Программа не обнаружила необходимые для работы файлы!"),
                 QStringLiteral("Вероятно, Вы запустили программу изнутри архива!"), kExtractHint};
    } else {
        return std::nullopt;
    }
    return lines.join(QStringLiteral("\r\n"));
}
