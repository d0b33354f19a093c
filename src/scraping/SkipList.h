#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// "skip.txt": what a run leaves out, one entry per line: member page links,
// whole member-list addresses, or the name of an earlier results file (a
// line ending in ".csv"), which stands for every link of its "Ссылка"
// column. So a stopped run is continued by naming its results file.
class TSkipList {
public:
    TSkipList() = default;

    // Absent file: empty list. Unreadable file: throws TFailure. A results
    // file named in it is read relative to the program folder unless its path
    // is absolute; one that cannot be used is left out and named in failures().
    static TSkipList load(const QString& path, const QString& programFolder);

    static TSkipList fromText(const QString& text, const QString& programFolder);

    // Adds what a collection being continued already holds: its results
    // files' links and its lists read whole.
    void addCollected(const TSkipList& collected);

    // The number of entries, repeats included, results files counted by their links.
    int size() const { return m_entryCount; }
    bool contains(const QString& address) const {
        return m_entries.contains(address) || m_collected.contains(address);
    }
    // Left out because the collection being continued holds it already.
    bool isCollected(const QString& address) const {
        return !m_entries.contains(address) && m_collected.contains(address);
    }

    // Messages for the results files named but left out.
    const QStringList& failures() const { return m_failures; }

private:
    void add(const QString& entry);

    QSet<QString> m_entries;
    QSet<QString> m_collected;
    int m_entryCount = 0;
    QStringList m_failures;
};
