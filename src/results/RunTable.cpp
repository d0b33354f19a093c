/*
 * Turns the outcome of writeResultsTable into a log line and a file to open. A TFailure gives its
 * own message; for other standard exceptions one is built around the table's path.
 */
#include "results/RunTable.h"

#include "platform/TFailure.h"

#include <QFileInfo>

#include <exception>

TRunTable writeRunTable(const QString& resultsPath, const TRunFacts& run) {
    const QString tablePath = tablePathFor(resultsPath);
    QString reason;
    try {
        writeResultsTable(resultsPath, tablePath, run);
        return {QStringLiteral("Таблица для Excel: ") + QFileInfo(tablePath).fileName(), tablePath, tablePath};
    } catch (const TFailure& failure) {
        reason = failure.message();
    } catch (const std::exception& failure) {
        // what() is 8-bit text, read here in the system's encoding.
        reason =
            QStringLiteral("Не удалось записать таблицу %1: %2").arg(tablePath, QString::fromLocal8Bit(failure.what()));
    }
    return {QStringLiteral("Ошибка: ") + reason, resultsPath, QString()};
}
