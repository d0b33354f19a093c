#pragma once

#include <QHash>
#include <QString>
#include <functional>

class TResultsSeries;

// A row whose link an earlier row of the same file already had.
struct TRepeatedLink {
    QString link;
    // The files differ when a collection's later run wrote the link again.
    QString earlierPath;
    int earlierLine = 0;
    QString laterPath;
    int laterLine = 0;
};

// Where each member's row is in a collection's results files, by its link: the file read
// once, keeping a 64-bit key of each link and its row's position, never the
// rows or the links themselves, so two whole registers compare in little
// memory. When a link comes twice, the later row is the member's (a resumed
// run wrote it again, newer).
class TLinkIndex {
public:
    struct TEntry {
        qint64 position = 0;
        int line = 0;
        bool matched = false;
    };

    // Reads the rest of the reader's file. onRepeat hears of each row that
    // replaces an earlier one. Throws TFailure, also in the unlikely case of
    // two different links of the file with the same key.
    TLinkIndex(TResultsSeries& reader, const std::function<void(const TRepeatedLink&)>& onRepeat);

    // The link's entry, or nothing. Another file's link may share a key with
    // a link of this one (about once in 10^10 comparisons of two registers):
    // a caller reading the entry's row checks its link.
    TEntry* find(const QString& link);
    // Members, a repeated link counted once.
    int size() const { return static_cast<int>(m_entries.size()); }

    template <typename Visit>
    void forEach(Visit visit) const {
        for (auto entry = m_entries.cbegin(); entry != m_entries.cend(); ++entry)
            visit(entry.value());
    }

private:
    QHash<quint64, TEntry> m_entries;
};
