#include "scraping/SkipList.h"

#include "platform/TextFile.h"
#include "scraping/TextCleaning.h"

#include <QFileInfo>

TSkipList TSkipList::load(const QString& path) {
    if (!QFileInfo::exists(path)) {
        return {};
    }
    return fromText(readTextFile(path).text);
}

TSkipList TSkipList::fromText(const QString& text) {
    TSkipList list;
    for (const QString& line : splitLines(text)) {
        const QString entry = Trim(line);
        if (!entry.isEmpty()) {
            list.m_entries.insert(entry);
            ++list.m_lineCount;
        }
    }
    return list;
}
