#pragma once

#include <QSet>
#include <QString>

// "skip.txt": addresses a run leaves out, member page links or whole list
// addresses, one per line. Lets a user paste the link column of an earlier
// results file so that a new run collects only what is missing.
class TSkipList {
public:
    TSkipList() = default;

    // Absent file: empty list. Unreadable file: throws TFailure.
    static TSkipList load(const QString& path);

    static TSkipList fromText(const QString& text);

    // The number of entries as the file lists them, repeats included.
    int size() const { return m_lineCount; }
    bool contains(const QString& address) const { return m_entries.contains(address); }

private:
    QSet<QString> m_entries;
    int m_lineCount = 0;
};
