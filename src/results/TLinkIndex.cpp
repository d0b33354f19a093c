/*
 * Indexes the rows of one results series by link. The constructor drains the reader once, turning
 * each link into a 64-bit key and storing where its row stands; find() hashes a link the same way,
 * so a lookup touches no file.
 */
#include "results/TLinkIndex.h"

#include "platform/TFailure.h"
#include "results/TResultsSeries.h"

#include <memory>

namespace {

static_assert(sizeof(size_t) >= sizeof(quint64), "a link's key needs 64 bits to keep keys of a register's links apart");

// Hashes the UTF-16 bytes, hence the size times sizeof(QChar), with the default seed, so separate
// indexes give equal links equal keys.
quint64 keyOf(const QString& link) { return qHashBits(link.constData(), static_cast<size_t>(link.size()) * sizeof(QChar)); }

}  // namespace

TLinkIndex::TLinkIndex(TResultsSeries& reader, const std::function<void(const TRepeatedLink&)>& onRepeat) {
    // Opened at the first repeat, to make sure the earlier row has this link.
    std::unique_ptr<TResultsSeries> earlierRows;
    while (const std::optional<TResultsRow> row = reader.next()) {
        const QString& link = (*row)[ResultsColumns::Link];
        TEntry& entry = m_entries[keyOf(link)];
        if (entry.line != 0) {
            if (!earlierRows)
                earlierRows = std::make_unique<TResultsSeries>(reader.paths());
            const std::optional<TResultsRow> earlier = earlierRows->rowAt(entry.position);
            if (!earlier || (*earlier)[ResultsColumns::Link] != link)
                throw TFailure(QStringLiteral("Не удалось сравнить файл %1: строки %2 и %3 не различить по ссылке")
                                   .arg(reader.path())
                                   .arg(entry.line)
                                   .arg(reader.lineNumber()));
            onRepeat({link, reader.pathAt(entry.position), entry.line, reader.path(), reader.lineNumber()});
        }
        // Overwritten only now: the check above needs the earlier row's position.
        entry.position = reader.rowPosition();
        entry.line = reader.lineNumber();
    }
}

TLinkIndex::TEntry* TLinkIndex::find(const QString& link) {
    const auto entry = m_entries.find(keyOf(link));
    return entry == m_entries.end() ? nullptr : &entry.value();
}
