// Every field of a results row goes through these cleaners, so they see
// whatever the register sends: any text must come out clean and no longer.
#include "scraping/MemberRecord.h"
#include "results/ResultsLine.h"
#include "scraping/TextCleaning.h"

#include <QByteArray>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

void check(const QString& text) {
    const QString stripped = StripHtml(text);
    // Every replacement and every tag removal only shortens the text.
    require(stripped.size() <= text.size());
    require(!stripped.contains(QLatin1Char('<')));
    require(!stripped.contains(QLatin1Char('\r')) && !stripped.contains(QLatin1Char('\n')) &&
            !stripped.contains(QLatin1Char('\t')));

    const QString trimmed = Trim(stripped);
    require(trimmed.isEmpty() || (trimmed.front().unicode() > 32 && trimmed.back().unicode() > 32));
    require(Trim(trimmed) == trimmed);

    const QString replaced = ReplaceDoubleQuotes(trimmed);
    require(replaced.size() == trimmed.size() && !replaced.contains(QLatin1Char('"')));

    // The row's bytes: a field must never bring a line end or a stray double
    // quote into the file, whatever the code page's best-fit makes of it.
    MemberRecord record;
    record.fields.fill(replaced);
    const QByteArray row = resultsLineBytes(record.fields);
    require(row.count('"') == 2 * MemberRecord::FieldCount);
    require(!row.contains('\r') && !row.contains('\n'));
}

}  // namespace

// The bytes are read twice: as UTF-8, the way answers arrive, and as raw
// UTF-16 units, which reaches lone surrogates and every code unit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    QString units(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    for (std::size_t index = 0; index + 1 < size; index += 2)
        units[static_cast<qsizetype>(index / 2)] = QChar(static_cast<char16_t>(data[index] | (data[index + 1] << 8)));
    check(units);
    return 0;
}
