/*
 * Chains the readers of several results files into one sequence of rows, and packs a file's index
 * and the offset inside that file into one 64-bit position. Rows come from the current reader
 * until it runs out, then from the one after it. A lookup by position leaves the current file's
 * index alone and records separately which reader gave the row.
 */
#include "results/TResultsSeries.h"

#include <algorithm>

namespace {
// A results file stays far below a terabyte; the bits above name the file.
constexpr int kOffsetBits = 40;
constexpr qint64 kOffsetMask = (qint64{1} << kOffsetBits) - 1;

std::size_t fileOf(qint64 position) { return static_cast<std::size_t>(position >> kOffsetBits); }
}  // namespace

TResultsSeries::TResultsSeries(const QStringList& paths) : m_paths(paths) {
    for (const QString& path : paths)
        m_readers.push_back(std::make_unique<TResultsReader>(path));
}

TResultsSeries::~TResultsSeries() = default;

std::optional<TResultsRow> TResultsSeries::next() {
    while (m_current < m_readers.size()) {
        if (std::optional<TResultsRow> row = m_readers[m_current]->next()) {
            m_lastRead = m_current;
            return row;
        }
        // The index stays on the last reader at the end, so rowPosition(), lineNumber() and path()
        // still have a reader to ask.
        if (m_current + 1 == m_readers.size())
            break;
        ++m_current;
    }
    return std::nullopt;
}

qint64 TResultsSeries::rowPosition() const {
    // For offset 500 in the second file this gives (1 << 40) | 500 = 1099511628276, which rowAt()
    // splits back into file 1 and offset 500.
    return (static_cast<qint64>(m_current) << kOffsetBits) | m_readers[m_current]->rowPosition();
}

int TResultsSeries::lineNumber() const { return m_readers[m_current]->lineNumber(); }

const QString& TResultsSeries::path() const { return m_readers[m_current]->path(); }

std::optional<TResultsRow> TResultsSeries::rowAt(qint64 position) {
    const std::size_t file = fileOf(position);
    if (file >= m_readers.size())
        return std::nullopt;
    // Only list() follows a lookup: if m_current moved too, next() would go on in another file.
    m_lastRead = file;
    return m_readers[file]->rowAt(position & kOffsetMask);
}

const QString& TResultsSeries::list() const { return m_readers[m_lastRead]->list(); }

const QString& TResultsSeries::pathAt(qint64 position) const {
    return m_paths.at(static_cast<qsizetype>(std::min(fileOf(position), m_readers.size() - 1)));
}

TResultsKind TResultsSeries::kind() const {
    return m_readers.empty() ? TResultsKind::Collection : m_readers.front()->kind();
}

int TResultsSeries::rowsRead() const {
    int rows = 0;
    for (const auto& reader : m_readers)
        rows += reader->rowsRead();
    return rows;
}

std::vector<int> TResultsSeries::linesPassedOver() const {
    std::vector<int> counts;
    for (const auto& reader : m_readers)
        counts.push_back(reader->linesPassedOver());
    return counts;
}

int TResultsSeries::linesPassedOverInAll() const {
    int count = 0;
    for (const auto& reader : m_readers)
        count += reader->linesPassedOver();
    return count;
}
