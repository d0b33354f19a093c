/*
 * Checks a list page in stages, each relying on the one before: names given twice, then the shape
 * of "data" and its list, then, for a first page, the counts. A normal return means the page
 * passed; every refusal goes through untrustedPage(), so the caller meets one kind of failure with
 * differing details.
 */
#include "scraping/ListPageCheck.h"

#include "register/RegisterApi.h"
#include "register/TJsonReader.h"
#include "register/TRequestFailure.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace {

// A plain sentence, then what the page held in brackets.
TRequestFailure untrustedPage(const QString& what) {
    return TRequestFailure(QStringLiteral("Страница списка пришла в виде, который программа не может прочитать (%1)")
                               .arg(what),
                           TRequestFailure::TKind::Transient);
}

QString kindName(const TJsonNode& node) {
    switch (node.kind()) {
    case TJsonKind::Array:
        return QStringLiteral("массив");
    case TJsonKind::Text:
        return QStringLiteral("текст „%1“").arg(node.asString().left(40));
    case TJsonKind::Number:
        return QStringLiteral("число ") + node.asString();
    case TJsonKind::Boolean:
        return QStringLiteral("логическое значение");
    case TJsonKind::Object:
        return QStringLiteral("объект");
    case TJsonKind::Null:
        return QStringLiteral("null");
    case TJsonKind::Nowhere:
        // Shares the text after the switch, so a value that is absent is reported as "ничего".
        break;
    }
    return QStringLiteral("ничего");
}

}  // namespace

void checkListPage(const TJsonDocument& page, bool firstPage) {
    // This comes before any value is read: the nodes below show one value per name and could not
    // reveal a second.
    for (const char* path : {"data", "data.data", "data.count", "data.countPages"}) {
        if (page.repeatsName(path)) {
            throw untrustedPage(QStringLiteral("„%1“ повторяется").arg(QLatin1String(path)));
        }
    }
    const TJsonNode data = page.root().at("data");
    // A null passes here, while an absent "data" is of kind Nowhere and is refused.
    if (data.kind() != TJsonKind::Object && data.kind() != TJsonKind::Null) {
        throw untrustedPage(QStringLiteral("„data“\u00A0— %1, а не объект").arg(kindName(data)));
    }
    const TJsonNode items = data.at("data");
    // An absent or null list passes this test, so a later page may come without one.
    if (items.exists() && !items.isArray() && items.kind() != TJsonKind::Null) {
        throw untrustedPage(QStringLiteral("„data.data“\u00A0— %1, а не список").arg(kindName(items)));
    }
    // The counts steer the walk from its first page only; later pages are not held to them.
    if (!firstPage) {
        return;
    }
    const TJsonNode count = data.at("count");
    if (!count.exists() && !items.exists()) {
        // Nothing to read and nothing to check the list against.
        throw untrustedPage(QStringLiteral("нет ни числа организаций, ни списка"));
    }
    const TJsonNode pages = data.at("countPages");
    if (!pages.exists()) {
        return;
    }
    const std::optional<std::int64_t> pageCount = pages.asCount();
    // No value from asCount() means the text is not a usable count. The upper bound keeps an
    // accepted page count within 32 bits.
    if (!pageCount || *pageCount > std::numeric_limits<qint32>::max()) {
        throw untrustedPage(QStringLiteral("неверное число страниц: ") + pages.asString().left(40));
    }
    // One page more than the count needs: the count and the pages are not
    // read at one instant, and a member added between them is not refused.
    if (const std::optional<std::int64_t> members = count.asCount();
        members && *pageCount > *members / kMembersPerListPage + (*members % kMembersPerListPage != 0 ? 1 : 0) + 1) {
        // The division rounds up by its remainder, so no addition to the member count can
        // overflow. If a page held 20 members, 45 would need 3 pages: 4 pass, 5 are refused. With
        // 0 members 1 page still passes. Too few pages are not refused here, and a count that
        // cannot be read skips the comparison.
        throw untrustedPage(QStringLiteral("страниц: %1, а организаций: %2").arg(*pageCount).arg(*members));
    }
}
