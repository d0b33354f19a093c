#include "results/ResultsLine.h"

#include "platform/Windows1251.h"
#include "results/FormulaGuard.h"

#include <QStringList>

namespace {

// A quotation mark whose best fit is the double quote ("＂") would end a field
// early and shift the columns; it becomes an apostrophe, as ReplaceDoubleQuotes
// makes the double quote itself.
QByteArray windows1251(const QString& text) {
    const std::string bytes = encodeWindows1251(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())),
        '\'');
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

QByteArray resultsLineBytes(const TResultsRow& fields) {
    QStringList quoted;
    for (const QString& field : fields)
        quoted.append(QLatin1Char('"') + guardFormula(field) + QLatin1Char('"'));
    return windows1251(quoted.join(QLatin1Char(';')));
}

QByteArray resultsHeaderLineBytes() { return resultsLineBytes(ResultsColumns::titles()); }
