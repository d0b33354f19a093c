#include "scraping/TextCleaning.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The order matters: "&amp;" is replaced before "&lt;" and "&gt;", so an
// encoded "&amp;lt;" ends up as "<" and then starts a tag.
const std::array<std::pair<QString, QString>, 16>& htmlReplacements() {
    static const std::array<std::pair<QString, QString>, 16> replacements{{
        {QStringLiteral("&nbsp;"), QStringLiteral(" ")},
        {QStringLiteral("&bull;"), QStringLiteral("-")},
        {QStringLiteral("&amp;"), QStringLiteral("&")},
        {QStringLiteral("&times;"), QStringLiteral("x")},
        {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&mdash;"), QStringLiteral("-")},
        {QStringLiteral("&ndash;"), QStringLiteral("-")},
        {QStringLiteral("&laquo;"), QStringLiteral("\"")},
        {QStringLiteral("&raquo;"), QStringLiteral("\"")},
        {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},
        {QStringLiteral("&#039;"), QStringLiteral("'")},
        {QStringLiteral("<br>"), QStringLiteral(" ")},
        {QStringLiteral("\r"), QString()},
        {QStringLiteral("\n"), QString()},
        {QStringLiteral("\t"), QString()},
    }};
    return replacements;
}

// Every replacement above and every tag begins with one of these characters;
// a text with none of them comes out as it went in.
bool mayHoldHtml(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar character) {
        const char16_t code = character.unicode();
        return code == u'&' || code == u'<' || code == u'\r' || code == u'\n' || code == u'\t';
    });
}

}  // namespace

QString StripHtml(const QString& text) {
    if (!mayHoldHtml(text))
        return text;
    QString replaced = text;
    // Searching is cheaper than replacing, which prepares a matcher each time;
    // most texts hold one entity at most.
    for (const auto& [from, to] : htmlReplacements()) {
        if (replaced.contains(from, Qt::CaseSensitive))
            replaced.replace(from, to, Qt::CaseSensitive);
    }

    // Removing a tag only deletes characters, so one pass from left to right
    // gives the same text as searching again from the start after each removal.
    QString result;
    result.reserve(replaced.size());
    qsizetype position = 0;
    while (position < replaced.size()) {
        const qsizetype tagStart = replaced.indexOf(QLatin1Char('<'), position);
        if (tagStart < 0) {
            result += QStringView(replaced).mid(position);
            break;
        }
        result += QStringView(replaced).mid(position, tagStart - position);
        const qsizetype tagEnd = replaced.indexOf(QLatin1Char('>'), tagStart + 1);
        if (tagEnd < 0)
            break;
        position = tagEnd + 1;
    }
    return result;
}

QString ReplaceDoubleQuotes(const QString& text) {
    QString result = text;
    return result.replace(QLatin1Char('"'), QLatin1Char('\''));
}
