/*
 * Merges what is told of a list into one entry per address, so repeated calls for an address add
 * up, and indexes the entries by SRO name.
 */
#include "results/TSroCoverage.h"

void TSroCoverage::addList(const QString& address, const QStringList& sroNames, bool readToEnd) {
    int index = listAt(address);
    if (index < 0) {
        index = static_cast<int>(m_lists.size());
        m_lists.push_back({address, {}, false});
        m_byAddress.insert(address, index);
    }
    TList& list = m_lists[static_cast<std::size_t>(index)];
    // Once any call reports the list read to the end, later calls cannot undo it.
    list.readToEnd = list.readToEnd || readToEnd;
    for (const QString& name : sroNames) {
        if (!list.sroNames.contains(name))
            list.sroNames.append(name);
        // Two lists whose rows carry one name: the first keeps it.
        if (!m_byName.contains(name))
            m_byName.insert(name, index);
    }
}
