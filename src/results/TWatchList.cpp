/*
 * Parses watch.txt into a list of entries and two multi-hashes, one keyed by link and one by ИНН,
 * whose values are indexes into that list. Loading narrows from folder to path to text, and
 * fromText() does the parsing. A lookup asks both hashes and merges the indexes. A line that fits
 * neither form becomes a message, so it does not cost the entries around it.
 */
#include "results/TWatchList.h"

#include "platform/TFailure.h"
#include "platform/TextFile.h"
#include "platform/Trim.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool isInn(const QString& text) {
    static const QRegularExpression inn(QStringLiteral("^(\\d{10}|\\d{12})$"));
    return inn.match(text).hasMatch();
}

// A member page's address as the results file's «Ссылка» holds it: what
// follows the id (a slash, a query, a fragment) is not part of it.
QString memberLink(const QString& text) {
    static const QRegularExpression link(QStringLiteral("^(https?://[^/\\s]+/member/[^/?#\\s]+)/?([?#].*)?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = link.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

TWatchList TWatchList::load(const QString& path) {
    if (!QFileInfo::exists(path))
        return {};
    return fromText(readTextFile(path).text);
}

TWatchList TWatchList::loadInFolder(const QString& folder, const std::function<void(const QString&)>& tell) {
    TWatchList watch;
    try {
        // When load() throws, the assignment never happens: the list stays empty and the loop
        // below has nothing to tell.
        watch = load(QDir(folder).filePath(QStringLiteral("watch.txt")));
    } catch (const TFailure& failure) {
        tell(QStringLiteral("Ошибка: ") + failure.message());
    }
    for (const QString& problem : watch.problems())
        tell(problem);
    return watch;
}

TWatchList TWatchList::fromText(const QString& text) {
    TWatchList list;
    const QStringList lines = splitLines(text);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QString entry = Trim(lines.at(index));
        const int line = static_cast<int>(index) + 1;
        if (entry.isEmpty())
            continue;
        const int number = static_cast<int>(list.m_entries.size());
        if (isInn(entry)) {
            list.m_byInn.insert(entry, number);
        } else if (const QString link = memberLink(entry); !link.isEmpty()) {
            list.m_byLink.insert(link, number);
        } else {
            list.m_problems.append(
                QStringLiteral("watch.txt, строка %1: «%2»\u00A0— не ИНН (10 или 12 цифр) и не ссылка на карточку "
                               "организации; строка пропущена")
                    .arg(line)
                    .arg(entry.left(80)));
            continue;
        }
        list.m_entries.push_back({entry, line});
    }
    return list;
}

std::vector<int> TWatchList::entriesOf(const QString& link, const QString& inn) const {
    std::vector<int> found;
    // Equal keys stand next to each other in a QMultiHash, so the walk ends at the first other
    // key. An entry listed twice in the file gives both its indexes.
    for (auto byLink = m_byLink.constFind(link); byLink != m_byLink.cend() && byLink.key() == link; ++byLink)
        found.push_back(byLink.value());
    if (!inn.isEmpty()) {
        for (auto byInn = m_byInn.constFind(inn); byInn != m_byInn.cend() && byInn.key() == inn; ++byInn)
            found.push_back(byInn.value());
    }
    // The hash does not keep equal keys in file order; indexes grow down the file, so sorting them
    // restores it.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}
