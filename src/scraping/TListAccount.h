#pragma once

#include "scraping/TListReading.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

class TRunContext;
class TRunFailures;

// The run's account of every address's member list: what its first page
// said it holds, which pages failed or were asked again, how many distinct
// members it brought and which of them have no row; and one table of every
// member link the lists brought. Whether a list was read to the end, and
// whether it is short of its count, are decided here and nowhere else.
class TListAccount {
public:
    struct TList {
        QString address;
        QString apiAddress;
        std::optional<std::int64_t> count;
        qint32 pageCount = 0;
        // The walk went past the last page without a stop.
        bool walked = false;
        // Pages whose failure stands.
        QSet<qint32> failedPages;
        // Pages asked for in the recovery pass, which a second reading leaves out.
        QSet<qint32> pagesAskedAgain;
        // Distinct members the list brought, and of those the ones another
        // list brought first (which the table of links does not name for
        // this list).
        int seenCount = 0;
        QSet<quint64> seenFirstElsewhere;
        // Members whose row failed, in the order they failed.
        QStringList failedLinks;
        // The run's record was told whether the list was read to the end.
        bool recorded = false;
    };

    // A member link's key in the table. Keys, not the links, keep a long
    // run's memory small; two links sharing a key would leave one member
    // unseen, which the count check then reports.
    static quint64 keyOf(const QString& link);

    std::size_t add(const QString& address, const QString& apiAddress);
    std::size_t size() const { return m_lists.size(); }
    TList& list(std::size_t index) { return m_lists[index]; }
    const TList& list(std::size_t index) const { return m_lists[index]; }

    // A page of the list brought the member: counted for the list the first
    // time. True when this list had brought it before.
    bool memberSeen(std::size_t list, quint64 key);
    // The member's info is about to be asked for: false when it was already
    // asked for in this run (an organisation is asked for and written once,
    // however often the lists bring it).
    bool firstAsking(quint64 key);
    // The member's row could not be written (yet), or now has been.
    void memberMissing(std::size_t list, const QString& link);
    void memberWritten(const QString& link) { m_missing.remove(keyOf(link)); }
    bool isMissing(quint64 key) const { return m_missing.contains(key); }

    // Walked, counted, and fewer distinct members than the count.
    static bool isShortOfCount(const TList& list);
    // Walked without a stop, every page answered, the count reached.
    static bool readToEnd(const TList& list);
    // Short of its count, with some page not asked for again yet.
    bool needsReadingAgain(std::size_t list) const;
    // Each list still short is logged and counted once, unless a page of it
    // that failed for good already counts for it.
    void checkCounts(TRunContext& context, TRunFailures& failures) const;

    std::vector<TListReading> readings() const;

private:
    // In the table of links, beside the index of the list that brought one first.
    static constexpr quint32 kAskedFor = 0x8000'0000U;

    std::vector<TList> m_lists;
    // Every member link the lists brought: the first list that brought it,
    // and whether its info was asked for.
    QHash<quint64, quint32> m_links;
    // Members asked for whose rows are missing.
    QSet<quint64> m_missing;
};
