/*
 * Decides whether a new run can carry on an older collection: it brings the addresses into a set,
 * looks up the newest collection over them and packs what that one already holds.
 */
#include "collections/TContinuation.h"

#include "collections/TCollection.h"
#include "platform/Trim.h"

#include <algorithm>

std::optional<TContinuation> TContinuation::offeredFor(const QString& folder, const QStringList& addressLines) {
    QStringList addresses;
    for (const QString& line : addressLines) {
        if (const QString address = Trim(line); !address.isEmpty())
            addresses.append(address);
    }
    // Must give the same form as TRunRecord::addressSet(), because newestOver() compares the two
    // lists with ==.
    std::sort(addresses.begin(), addresses.end());
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    std::optional<TCollection> collection = CollectionFolder::newestOver(folder, addresses);
    if (!collection)
        return std::nullopt;
    collection->readResults();
    // Only the newest collection is considered: when it is complete, an older unfinished one is
    // not offered.
    if (collection->complete())
        return std::nullopt;
    return TContinuation{collection->resultsNames(), collection->listsDone(), collection->description()};
}
