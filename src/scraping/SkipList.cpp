/*
 * Builds the set of entries a run leaves out, from text with one entry per line. A line naming a
 * results file is replaced by the links in that file, while other lines go in as they stand.
 * Entries of a continued collection go into a second set, so lookups can tell the two sources
 * apart.
 */
#include "scraping/SkipList.h"

#include "platform/TFailure.h"
#include "platform/TextFile.h"
#include "results/TResultsReader.h"
#include "scraping/TextCleaning.h"

#include <QDir>
#include <QFileInfo>

TSkipList TSkipList::load(const QString& path, const QString& programFolder) {
    if (!QFileInfo::exists(path)) {
        return {};
    }
    return fromText(readTextFile(path).text, programFolder);
}

TSkipList TSkipList::fromText(const QString& text, const QString& programFolder) {
    TSkipList list;
    for (const QString& line : splitLines(text)) {
        const QString entry = Trim(line);
        if (entry.isEmpty()) {
            continue;
        }
        if (!entry.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)) {
            list.add(entry);
            continue;
        }
        // No separator is put in between, so programFolder must end with one.
        const QString resultsPath = QDir::isAbsolutePath(entry) ? entry : programFolder + entry;
        try {
            TResultsReader reader(resultsPath);
            while (const std::optional<TResultsRow> row = reader.next()) {
                list.add((*row)[ResultsColumns::Link]);
            }
        } catch (const TFailure& failure) {
            // Links added before the failure stay in the list.
            list.m_failures.append(failure.message());
        }
    }
    return list;
}

void TSkipList::add(const QString& entry) {
    m_entries.insert(entry);
    ++m_entryCount;
}

void TSkipList::addCollected(const TSkipList& collected) {
    // The count is left alone, so size() leaves these out.
    m_collected.unite(collected.m_entries);
}
