#include "results/FormulaGuard.h"

namespace {

bool runsAsFormula(const QString& field) {
    if (field.isEmpty())
        return false;
    const QChar first = field.front();
    if (first == u'=' || first == u'@' || first == u'\t' || first == u'\r')
        return true;
    if ((first == u'+' || first == u'-') && field.size() > 1) {
        const char16_t next = field.at(1).unicode();
        return !(next >= u'0' && next <= u'9') && next != u' ' && next != u'(';
    }
    return false;
}

}  // namespace

QString guardFormula(const QString& field) { return runsAsFormula(field) ? QLatin1Char('\'') + field : field; }

QString unguardFormula(const QString& cell) {
    if (cell.startsWith(QLatin1Char('\'')) && runsAsFormula(cell.sliced(1)))
        return cell.sliced(1);
    return cell;
}
