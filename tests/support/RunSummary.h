#pragma once

#include <QString>
#include <QStringList>

// The summary a finished run logs: «Итого: …», and when something is missing
// in the end the line that says how to collect it.
inline QStringList runSummaryLines(qint64 rows, int failures) {
    QStringList lines{QStringLiteral("Итого: записано организаций: %1, ошибок: %2").arg(rows).arg(failures)};
    if (failures > 0)
        lines.append(QStringLiteral("Не всё удалось получить. Чтобы дособрать недостающее, позже нажмите «СТАРТ» "
                                    "(в консоли: orvanta-cli run --continue)"));
    return lines;
}

// The lines of the log from the summary on, up to the table's line.
inline QStringList summaryOf(const QStringList& log) {
    qsizetype from = 0;
    while (from < log.size() && !log.at(from).startsWith(QStringLiteral("Итого: ")))
        ++from;
    QStringList lines;
    for (qsizetype at = from; at < log.size(); ++at) {
        if (log.at(at).startsWith(QStringLiteral("Таблица для Excel")) ||
            log.at(at).startsWith(QStringLiteral("Ошибка: Не удалось записать таблицу")))
            break;
        lines.append(log.at(at));
    }
    return lines;
}
