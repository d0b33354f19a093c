#include "collections/CollectionEnd.h"

#include "collections/ComparedSides.h"
#include "collections/TCollection.h"
#include "platform/TFailure.h"
#include "results/TResultsComparison.h"

#include <QFileInfo>

#include <exception>

std::optional<QString> compareWithPreviousCollection(const QString& resultsPath) {
    QString tablePath;
    try {
        const QString recordPath = TRunRecord::pathFor(resultsPath);
        if (!QFileInfo::exists(recordPath))
            return std::nullopt;
        TCollection current = TCollection::endingWith(TRunRecord::read(recordPath));
        if (!current.finished())
            return std::nullopt;
        std::optional<TCollection> previous =
            CollectionFolder::newestOver(current.folder(), current.addressSet(), CollectionFolder::TWhich::Finished,
                                         current.last().resultsName);
        if (!previous)
            return std::nullopt;
        const QString previousPath = previous->folder() + previous->last().resultsName;
        tablePath = changesTablePath(previousPath, resultsPath);
        TResultsComparison comparison(comparedSide(previousPath), comparedSide(resultsPath));
        const TComparisonSummary summary = comparison.writeTable(tablePath, [](const QString&, const TRepeatedLink&) {});
        return QStringLiteral("Изменения с прошлого сбора: новых %1, выбыло %2, изменилось %3 — %4")
            .arg(summary.total.added)
            .arg(summary.total.gone)
            .arg(summary.total.changed)
            .arg(QFileInfo(tablePath).fileName());
    } catch (const TFailure& failure) {
        return QStringLiteral("Ошибка: Не удалось сравнить с прошлым сбором: ") + failure.message();
    } catch (const std::exception& failure) {
        return QStringLiteral("Ошибка: Не удалось сравнить с прошлым сбором: ") + QString::fromLocal8Bit(failure.what());
    }
}
