#include "results/FormulaGuard.h"

#include "platform/Windows1251.h"

#include <QRegularExpression>
#include <QString>

namespace {

bool isSign(char first) { return first == '+' || first == '-'; }

bool startsAFormula(char first) { return first == '=' || first == '@' || first == '\t' || first == '\r'; }

// Phones as the register writes them, several in one field at times, and
// numbers: nothing there names a function or a program to call.
bool isNumberOrPhones(const QByteArray& field) {
    static const QRegularExpression harmless(
        QStringLiteral("^[+-][0-9 \u00A0+\\-().,]*(?:(?:доб|доп|вн|ext)\\.?[ \u00A0]*[0-9]+)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const std::u16string text = decodeWindows1251(std::string_view(field.constData(), static_cast<std::size_t>(field.size())));
    return harmless.match(QStringView(text)).hasMatch();
}

bool runs(const QByteArray& field) {
    if (field.isEmpty())
        return false;
    if (startsAFormula(field.front()))
        return true;
    return isSign(field.front()) && !isNumberOrPhones(field);
}

// What the earlier writer guarded, for files it wrote.
bool ranUnderEarlierRule(const QByteArray& field) {
    if (field.isEmpty())
        return false;
    if (startsAFormula(field.front()))
        return true;
    if (isSign(field.front()) && field.size() > 1) {
        const char next = field.at(1);
        return !(next >= '0' && next <= '9') && next != ' ' && next != '(';
    }
    return false;
}

bool needsGuard(const QByteArray& field) {
    qsizetype apostrophes = 0;
    while (apostrophes < field.size() && field.at(apostrophes) == '\'')
        ++apostrophes;
    if (apostrophes == 0)
        return runs(field);
    // The reader would take the first apostrophe for a guard.
    const QByteArray rest = field.sliced(apostrophes);
    return runs(rest) || ranUnderEarlierRule(rest);
}

}  // namespace

QByteArray guardFormula(const QByteArray& field) { return needsGuard(field) ? '\'' + field : field; }

QByteArray unguardFormula(const QByteArray& cell) {
    if (!cell.startsWith('\''))
        return cell;
    const QByteArray rest = cell.sliced(1);
    return needsGuard(rest) || ranUnderEarlierRule(rest) ? rest : cell;
}
