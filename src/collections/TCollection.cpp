/*
 * Folds the records of a chain of runs into one view per address, and finds in a folder the chain
 * that a new run or a comparison can build on. endingWith() gathers the records and merges their
 * facts. readResults() then goes through the results files, counts rows and strikes out missing
 * links that have a row after all; the questions about completeness read the merged lists. The
 * folder functions work on single records and build the whole collection only for the one they
 * pick.
 */
#include "collections/TCollection.h"

#include "platform/TFailure.h"
#include "results/TResultsReader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>

TCollection TCollection::endingWith(const TRunRecord& last) {
    TCollection collection;
    collection.m_folder = QFileInfo(last.path).absolutePath() + QLatin1Char('/');
    for (const QString& earlier : last.continues) {
        const QString recordPath = TRunRecord::pathFor(collection.m_folder + earlier);
        try {
            collection.m_runs.push_back(TRunRecord::read(recordPath));
        } catch (const TFailure& failure) {
            // The unreadable run keeps its place in the chain, so its results file still appears
            // in resultsPaths() and its rows are read. It has no addresses and so adds nothing to
            // the lists: a list it alone had read stays not read to the end.
            TRunRecord unknown;
            unknown.path = recordPath;
            unknown.resultsName = earlier;
            collection.m_runs.push_back(unknown);
            collection.m_notes.append(failure.message());
        }
    }
    collection.m_runs.push_back(last);

    // The last run's addresses decide which lists exist. An address that only an earlier run had
    // finds no entry in the loop below and is left out.
    for (const QString& address : last.addressSet())
        collection.m_lists.push_back({address, {}, false, {}});
    for (const TRunRecord& run : collection.m_runs) {
        for (const TAddressRecord& record : run.addresses) {
            const auto list = std::find_if(collection.m_lists.begin(), collection.m_lists.end(),
                                           [&](const TList& known) { return known.address == record.address; });
            if (list == collection.m_lists.end())
                continue;
            for (const QString& name : record.sroNames) {
                if (!list->sroNames.contains(name))
                    list->sroNames.append(name);
            }
            // One run that reached the end of the list is enough: read in the first run and
            // unfinished in the second still gives true. An unset value counts as not read.
            list->readToEnd = list->readToEnd || record.readToEnd.value_or(false);
            list->missingLinks += record.missingLinks;
        }
    }
    return collection;
}

QStringList TCollection::resultsNames() const {
    QStringList names;
    for (const TRunRecord& run : m_runs)
        names.append(run.resultsName);
    return names;
}

QStringList TCollection::resultsPaths() const {
    QStringList paths;
    for (const TRunRecord& run : m_runs)
        paths.append(m_folder + run.resultsName);
    return paths;
}

bool TCollection::finished() const { return last().ended.has_value() && !last().stopped; }

void TCollection::readResults() {
    // The missing links of all lists are gathered first so that each file is gone through once and
    // only links that matter are remembered, not every row's link.
    QSet<QString> missing;
    for (const TList& list : m_lists) {
        for (const QString& link : list.missingLinks)
            missing.insert(link);
    }
    QSet<QString> written;
    // Counted afresh, so that a second call does not add the same rows again.
    m_rows = 0;
    for (const QString& path : resultsPaths()) {
        // A run cut off before its results file was made left none.
        if (!QFileInfo::exists(path))
            continue;
        TResultsReader reader(path);
        while (const std::optional<TResultsRow> row = reader.next()) {
            if (missing.contains((*row)[ResultsColumns::Link]))
                written.insert((*row)[ResultsColumns::Link]);
        }
        m_rows += reader.rowsRead();
    }
    for (TList& list : m_lists) {
        // A row in any of the files settles the link in every list that misses it, whichever run
        // wrote it. Several runs may have missed the same member: with A, A, B noted and a row for
        // B, the list ends up as A alone, and missingCount() counts it once. A link missing from
        // two lists still counts twice.
        list.missingLinks.erase(std::remove_if(list.missingLinks.begin(), list.missingLinks.end(),
                                               [&](const QString& link) { return written.contains(link); }),
                                list.missingLinks.end());
        list.missingLinks.removeDuplicates();
    }
}

// Means what it says only after readResults(): before that, a member that a later run fetched
// still counts as missing.
bool TCollection::complete() const { return finished() && listsNotRead().isEmpty() && missingCount() == 0; }

QStringList TCollection::listsNotRead() const {
    QStringList addresses;
    for (const TList& list : m_lists) {
        if (!list.readToEnd)
            addresses.append(list.address);
    }
    return addresses;
}

int TCollection::missingCount() const {
    int count = 0;
    for (const TList& list : m_lists)
        count += static_cast<int>(list.missingLinks.size());
    return count;
}

QStringList TCollection::listsDone() const {
    QStringList addresses;
    for (const TList& list : m_lists) {
        if (list.readToEnd && list.missingLinks.isEmpty())
            addresses.append(list.address);
    }
    return addresses;
}

TSroCoverage TCollection::coverage() const {
    TSroCoverage coverage;
    for (const TList& list : m_lists) {
        coverage.addList(list.address, list.sroNames, list.readToEnd);
        for (const QString& link : list.missingLinks)
            coverage.addMissing(link);
    }
    return coverage;
}

QString TCollection::description() const {
    // The last wording speaks of errors, so it suits only a collection that is not complete;
    // offeredFor() checks complete() before it asks for this text.
    QString how;
    if (!last().ended)
        how = QStringLiteral("последний запуск прерван");
    else if (last().stopped)
        how = QStringLiteral("последний запуск остановлен");
    else
        how = QStringLiteral("последний запуск закончился с ошибками");
    QString text = QStringLiteral("%1 (%2), организаций: %3")
                       .arg(resultsNames().join(QStringLiteral(", ")), how)
                       .arg(m_rows);
    if (const QStringList notRead = listsNotRead(); !notRead.isEmpty())
        text += QStringLiteral("; списков прочитано не до конца: %1 из %2").arg(notRead.size()).arg(m_lists.size());
    if (const int missing = missingCount(); missing > 0)
        text += QStringLiteral("; не получено организаций: %1").arg(missing);
    return text;
}

namespace CollectionFolder {

// A record is last when no readable record names its results file among those it continues. If
// data2 continues data1, and data3 continues both, only data3 stays. If data3's record cannot be
// read, nothing speaks for data2 any more and data2 is returned as last.
std::vector<TRunRecord> lastRuns(const QString& folder, QStringList* problems) {
    std::vector<TRunRecord> records;
    QSet<QString> continued;
    const QDir directory(folder);
    for (const QString& name : directory.entryList({QStringLiteral("*.run.txt")}, QDir::Files, QDir::Name)) {
        try {
            TRunRecord record = TRunRecord::read(directory.filePath(name));
            for (const QString& earlier : record.continues)
                continued.insert(earlier);
            records.push_back(std::move(record));
        } catch (const TFailure& failure) {
            if (problems != nullptr)
                problems->append(failure.message());
        }
    }
    // Has to wait until all records are read: in name order data1 comes before data2, and it is
    // data2 that says data1 was continued.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [&](const TRunRecord& record) { return continued.contains(record.resultsName); }),
                  records.end());
    return records;
}

namespace {

bool isFinished(const TRunRecord& record) { return record.ended && !record.stopped; }

// A record whose results file was moved away or deleted stands for nothing
// the user still has.
bool resultsAreThere(const QString& folder, const TRunRecord& record) {
    return QFileInfo::exists(QDir(folder).filePath(record.resultsName));
}

// Leaves out the run that is asking, by its results name; its own record already says it ended and
// would otherwise be a candidate.
bool isEarlier(const TRunRecord& record, TEarlier earlier, const QString& excludedName) {
    return record.resultsName != excludedName && isFinished(record) &&
           (earlier == TEarlier::CollectionsAndChecks || record.kind == TResultsKind::Collection);
}

std::optional<TCollection> newest(const std::vector<TRunRecord>& records,
                                  const std::function<bool(const TRunRecord&)>& wanted) {
    // Points into records, so the vector must stay alive and unchanged until endingWith() has
    // copied what it needs. The comparison is strict: of two records last heard of at the same
    // moment the first in the vector wins.
    const TRunRecord* found = nullptr;
    for (const TRunRecord& record : records) {
        if (wanted(record) && (found == nullptr || record.lastHeard() > found->lastHeard()))
            found = &record;
    }
    if (found == nullptr)
        return std::nullopt;
    return TCollection::endingWith(*found);
}

}  // namespace

std::optional<TCollection> newestOver(const QString& folder, const QStringList& addressSet) {
    return newest(lastRuns(folder), [&](const TRunRecord& record) {
        // The sets are compared item by item, so addressSet must come trimmed, sorted and without
        // repeats, as TRunRecord::addressSet() makes it: b, a would not match a, b. Whether the
        // run finished is not asked, since a stopped or cut-off one can be continued.
        return record.kind == TResultsKind::Collection && record.addressSet() == addressSet &&
               resultsAreThere(folder, record);
    });
}

std::optional<TCollection> newestSharing(const QString& folder, const QStringList& addressSet, TEarlier earlier,
                                         const QString& excludedName) {
    return newest(lastRuns(folder), [&](const TRunRecord& record) {
        if (!isEarlier(record, earlier, excludedName) || !resultsAreThere(folder, record))
            return false;
        const QStringList addresses = record.addressSet();
        // One address in common is enough and order plays no part here. Two empty sets share
        // nothing, so they do not match.
        return std::any_of(addresses.cbegin(), addresses.cend(),
                           [&](const QString& address) { return addressSet.contains(address); });
    });
}

// Asks the same as newestSharing() except for the common address. True here while newestSharing()
// finds nothing means that finished runs exist, but none shares a list.
bool holdsFinished(const QString& folder, TEarlier earlier, const QString& excludedName) {
    const std::vector<TRunRecord> records = lastRuns(folder);
    return std::any_of(records.cbegin(), records.cend(), [&](const TRunRecord& record) {
        return isEarlier(record, earlier, excludedName) && resultsAreThere(folder, record);
    });
}

}  // namespace CollectionFolder
