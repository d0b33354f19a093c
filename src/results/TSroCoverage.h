#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// What a collection's run records say of its lists, for a comparison: the
// list (by its address) whose rows carried each SRO name, whether the list
// was read to the end, and the members the lists named whose rows are
// missing. An SRO is thus matched by its list, and a renamed one is the same
// SRO with a changed name.
class TSroCoverage {
public:
    struct TList {
        QString address;
        QStringList sroNames;
        bool readToEnd = false;
    };

    void addList(const QString& address, const QStringList& sroNames, bool readToEnd);
    void addMissing(const QString& link) { m_missingLinks.insert(link); }

    // The list whose rows carried the name, or -1.
    int listOf(const QString& sroName) const { return m_byName.value(sroName, -1); }
    int listAt(const QString& address) const { return m_byAddress.value(address, -1); }
    const TList& list(int index) const { return m_lists[static_cast<std::size_t>(index)]; }
    int listCount() const { return static_cast<int>(m_lists.size()); }
    bool isMissing(const QString& link) const { return m_missingLinks.contains(link); }
    int missingCount() const { return static_cast<int>(m_missingLinks.size()); }

private:
    std::vector<TList> m_lists;
    QHash<QString, int> m_byName;
    QHash<QString, int> m_byAddress;
    QSet<QString> m_missingLinks;
};

// One side of a comparison: its results files, oldest first, and what its
// records say; no coverage when a record is missing.
struct TComparedSide {
    QStringList paths;
    std::optional<TSroCoverage> coverage;
    // Why there is no coverage, for «Сводка».
    QString noCoverageReason;
    // What else «Сводка» must say of this side.
    QStringList notes;
};
