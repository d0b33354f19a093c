/*
 * Keeps the figures that decide whether a member list was read whole. Lists are known by their
 * index, and member links by a hash key in one table shared by the lists. The walk fills in pages
 * and members, the member steps mark what was asked for or failed, and the checks at the end
 * compare the distinct members with the stated count.
 */
#include "scraping/TListAccount.h"

#include "scraping/TRunContext.h"
#include "scraping/TRunFailures.h"

#include <algorithm>

quint64 TListAccount::keyOf(const QString& link) {
    // The length is in bytes: a link of 40 characters hashes 80.
    return qHashBits(link.constData(), static_cast<std::size_t>(link.size()) * sizeof(QChar));
}

std::size_t TListAccount::add(const QString& address, const QString& apiAddress) {
    TList list;
    list.address = address;
    list.apiAddress = apiAddress;
    // Growing the vector may move the lists, so a reference from list() must not be kept across
    // add(); the index stays good.
    m_lists.push_back(std::move(list));
    return m_lists.size() - 1;
}

bool TListAccount::memberSeen(std::size_t index, quint64 key) {
    TList& list = m_lists[index];
    const auto known = m_links.constFind(key);
    // If list 0 brings a member first, the table names 0. When list 2 brings it, it is counted
    // there and noted in seenFirstElsewhere, so its next appearance in list 2 gives true.
    const bool seenHere = known != m_links.cend() &&
                          ((known.value() & ~kAskedFor) == index || list.seenFirstElsewhere.contains(key));
    if (!seenHere) {
        ++list.seenCount;
        if (known == m_links.cend()) {
            // The index must stay below kAskedFor, whose bit shares the value.
            m_links.insert(key, static_cast<quint32>(index));
        } else {
            list.seenFirstElsewhere.insert(key);
        }
    }
    return seenHere;
}

bool TListAccount::firstAsking(quint64 key) {
    // memberSeen() must have entered the key before; otherwise this would create an entry naming
    // list 0. Setting the bit keeps the index: 3 becomes 0x80000003.
    quint32& state = m_links[key];
    if ((state & kAskedFor) != 0) {
        return false;
    }
    state |= kAskedFor;
    return true;
}

void TListAccount::memberMissing(std::size_t list, const QString& link) {
    m_lists[list].failedLinks.append(link);
    m_missing.insert(keyOf(link));
}

bool TListAccount::isShortOfCount(const TList& list) {
    // An unknown count is never short, yet readToEnd() refuses it too.
    return list.walked && list.count && list.seenCount < *list.count;
}

bool TListAccount::readToEnd(const TList& list) {
    return list.walked && list.failedPages.isEmpty() && list.count && !isShortOfCount(list);
}

bool TListAccount::needsReadingAgain(std::size_t index) const {
    const TList& list = m_lists[index];
    if (!isShortOfCount(list)) {
        return false;
    }
    for (qint32 page = 1; page <= std::max(list.pageCount, 1); ++page) {
        if (!list.pagesAskedAgain.contains(page)) {
            return true;
        }
    }
    return false;
}

void TListAccount::checkCounts(TRunContext& context, TRunFailures& failures) const {
    for (const TList& list : m_lists) {
        if (!isShortOfCount(list)) {
            continue;
        }
        context.log(QStringLiteral("Ошибка: список прочитан не полностью: %1\u00A0— в реестре организаций: %2, получено: %3")
                        .arg(list.address)
                        .arg(*list.count)
                        .arg(list.seenCount));
        if (list.failedPages.isEmpty()) {
            failures.countLost();
        }
    }
}

std::vector<TListReading> TListAccount::readings() const {
    std::vector<TListReading> readings;
    readings.reserve(m_lists.size());
    for (const TList& list : m_lists) {
        TListReading reading;
        reading.address = list.address;
        reading.count = list.count;
        reading.membersSeen = list.seenCount;
        reading.readToEnd = readToEnd(list);
        for (const QString& link : list.failedLinks) {
            // A link that failed and was written later is still in failedLinks but no longer in
            // m_missing.
            if (m_missing.contains(keyOf(link)) && !reading.missingLinks.contains(link)) {
                reading.missingLinks.append(link);
            }
        }
        readings.push_back(std::move(reading));
    }
    return readings;
}
