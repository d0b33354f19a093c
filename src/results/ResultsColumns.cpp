/*
 * Supplies the header titles of the full results row and of the shorter check line, and cuts the
 * second out of the first. Each title array is built on the first call and shared by reference
 * afterwards. Its order must match the index constants, because callers pick single titles by
 * them.
 */
#include "results/ResultsColumns.h"

const std::array<QString, ResultsColumns::Count>& ResultsColumns::titles() {
    static const std::array<QString, Count> titles{
        QStringLiteral("Сокращенное наименование"),
        QStringLiteral("СРО"),
        QStringLiteral("Статус члена СРО"),
        QStringLiteral("ИНН"),
        QStringLiteral("Дата гос. регистрации"),
        QStringLiteral("Телефон"),
        QStringLiteral("Адрес местонахождения юридического лица"),
        QStringLiteral("Город"),
        QStringLiteral("Руководитель"),
        QStringLiteral("Ссылка"),
    };
    return titles;
}

const std::array<QString, CheckColumns::Count>& CheckColumns::titles() {
    static const std::array<QString, Count> titles{
        QStringLiteral("Сокращенное наименование"),
        QStringLiteral("Статус члена СРО"),
        QStringLiteral("ИНН"),
        QStringLiteral("Дата гос. регистрации"),
        QStringLiteral("Ссылка"),
        QStringLiteral("Список СРО"),
    };
    return titles;
}

std::array<QString, CheckColumns::Count> checkRowOf(const TResultsRow& row, const QString& list) {
    std::array<QString, CheckColumns::Count> line;
    // FromResults ends before List, so the loop does too; check column 2 (Inn), for example, takes
    // results column 3.
    for (int column = 0; column < CheckColumns::List; ++column)
        line[column] = row[CheckColumns::FromResults[column]];
    line[CheckColumns::List] = list;
    return line;
}
