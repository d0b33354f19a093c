/*
 * Forms the log's stamped lines, reserves a file name for the log and encodes its text.
 * takeLogFile() claims the name by creating the file, and logFileBytes() makes the content to be
 * stored in it.
 */
#include "session/RunLog.h"

#include "platform/CodePages.h"
#include "platform/FileFailure.h"
#include "platform/NumberedFile.h"
#include "platform/QtPlatform.h"
#include "platform/TFailure.h"
#include "platform/TextFile.h"

#include <QFile>

QString stampedLogLine(const QString& text) { return timestampNow() + QStringLiteral(": ") + text; }

QStringList runStartingLogLines(const QStringList& addressLines) {
    return QStringList{stampedLogLine(QStringLiteral("Начинаем работу по списку ссылок:"))} + addressLines;
}

QString runFinishedLogLine() { return stampedLogLine(QStringLiteral("Работа завершена")); }

QString logFileName(qint32 tick) { return QStringLiteral("log-%1.txt").arg(tick); }

QString takeLogFile(const QString& folder, qint32 tick) {
    QString path;
    const std::optional<qint32> number = takeNumberedName(tick, [&](qint32 candidate) {
        QFile file(folder + logFileName(candidate));
        // NewOnly makes open() fail on an existing file, so the check and the creation are one
        // step and an earlier log is never overwritten. The empty file stays to hold the name.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            path = file.fileName();
            return true;
        }
        // Read before anything else can overwrite it.
        const TFileError error = TFileError::last();
        // An existing file means only that this number is taken. Another failure, such as a
        // missing folder, would repeat for every number, so it is thrown at once.
        if (file.exists())
            return false;
        throw TFailure(fileFailureMessage(QStringLiteral("Не удалось записать файл %1").arg(file.fileName()), error,
                                          file.fileName()));
    });
    if (!number) {
        throw TFailure(QStringLiteral("Не удалось записать файл %1: все имена от %2 до %3 заняты")
                           .arg(folder + logFileName(tick), logFileName(tick), logFileName(lastNumberedName(tick))));
    }
    return path;
}

QString documentPlainText(QString text) {
    // Each character is replaced by exactly one other, so the text keeps its length and positions.
    for (QChar& character : text) {
        switch (character.unicode()) {
        case QChar::LineSeparator:
        case QChar::ParagraphSeparator:
            character = QLatin1Char('\n');
            break;
        case QChar::Nbsp:
            character = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
    return text;
}

QByteArray logFileBytes(const QString& plainText) {
    QString lines = splitLines(plainText).join(QStringLiteral("\r\n"));
    // join() puts breaks only between lines, so the last line gets its own here: "a" and "b"
    // become "a\r\nb\r\n".
    lines += QStringLiteral("\r\n");
    const std::string bytes = encodeDefaultCodePage(
        std::u16string_view(reinterpret_cast<const char16_t*>(lines.utf16()), static_cast<std::size_t>(lines.size())));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
