#pragma once

#include <QMultiHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// watch.txt: the organisations a user watches, one a line: an ИНН (10 or 12
// digits) or the link of a member's page. Every comparison lists them first
// («Наблюдение»), with what changed for each.
class TWatchList {
public:
    struct TEntry {
        // As the line holds it, trimmed.
        QString text;
        int line = 0;
    };

    // No file: an empty list. Throws TFailure when the file cannot be read.
    static TWatchList load(const QString& path);
    // watch.txt in the folder. A file that cannot be read costs the watching
    // only: its failure («Ошибка: …») and the lines that are no entries are
    // told as lines for the log, and what could be read is the list.
    static TWatchList loadInFolder(const QString& folder, const std::function<void(const QString&)>& tell);
    static TWatchList fromText(const QString& text);

    bool isEmpty() const { return m_entries.empty(); }
    const std::vector<TEntry>& entries() const { return m_entries; }
    // A line each for the lines that are neither, with its number; blank
    // lines are no entries and no problem.
    const QStringList& problems() const { return m_problems; }

    // The entries a member answers to, by its link and by its ИНН, in the
    // order of the file; none for most members.
    std::vector<int> entriesOf(const QString& link, const QString& inn) const;

private:
    std::vector<TEntry> m_entries;
    QStringList m_problems;
    QMultiHash<QString, int> m_byLink;
    QMultiHash<QString, int> m_byInn;
};
