#include "results/ResultsLine.h"

#include "platform/Windows1251.h"
#include "results/FormulaGuard.h"

namespace {

// A quotation mark whose best fit is the double quote ("＂") becomes an
// apostrophe, as ReplaceDoubleQuotes makes the double quote itself, so the
// fields that drop their quotes drop these too.
QByteArray windows1251(const QString& text) {
    const std::string bytes = encodeWindows1251(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())),
        '\'');
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// The guard looks at the bytes the file will hold; the quotes are doubled
// last, so the reader takes them off first.
QByteArray resultsLineBytes(std::span<const QString> fields) {
    QByteArray line;
    for (const QString& field : fields) {
        if (!line.isEmpty())
            line += ';';
        line += '"';
        const QByteArray bytes = guardFormula(windows1251(field));
        for (const char byte : bytes) {
            if (byte == '"')
                line += '"';
            line += byte;
        }
        line += '"';
    }
    return line;
}

QByteArray resultsHeaderLineBytes(TResultsKind kind) {
    return kind == TResultsKind::Check ? resultsLineBytes(CheckColumns::titles()) : resultsLineBytes(ResultsColumns::titles());
}
