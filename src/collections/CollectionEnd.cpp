/*
 * Compares a finished run with an earlier one in the same folder and writes a table of the
 * changes. compareAtEnd() goes from the results file to its run record, from that to the whole
 * collection, then to the newest earlier collection that shares lists with it, and compares the
 * two results files. What it finds comes back as a TEndComparison: log lines, the table's path,
 * watch alerts and a failure flag. Failures in any of these steps become a log line there, so they
 * do not undo the run that has just ended.
 */
#include "collections/CollectionEnd.h"

#include "collections/ComparedSides.h"
#include "collections/TCollection.h"
#include "platform/TFailure.h"
#include "results/TResultsComparison.h"
#include "results/TWatchList.h"

#include <QFileInfo>

#include <exception>

namespace {

QString comparisonLine(const TComparisonSummary& summary, const QString& tablePath) {
    QString line = QStringLiteral("Изменения с %1 (списков сравнено: %2 из %3): новых %4, выбыло %5, изменилось %6")
                       .arg(summary.oldNames.of)
                       .arg(summary.listsCompared)
                       .arg(summary.lists)
                       .arg(summary.total.added)
                       .arg(summary.total.gone)
                       .arg(summary.total.changed);
    // A single rename is given with both names; for two or more the line has only their number.
    if (summary.renames.size() == 1) {
        // Both names are put in by one arg() call, so a percent sign with a digit inside the old
        // name is not taken for the next place marker.
        line += QStringLiteral("; СРО переименована: %1 → %2")
                    .arg(summary.renames.front().oldName, summary.renames.front().newName);
    } else if (summary.renames.size() > 1) {
        line += QStringLiteral("; переименовано СРО: %1 (см. лист «Сводка»)").arg(summary.renames.size());
    }
    return line + QStringLiteral("\u00A0— ") + QFileInfo(tablePath).fileName();
}

// Builds a new value rather than adding to one. The caller assigns it over its own, so log lines
// gathered before the failure are dropped and only the error is left.
TEndComparison failedComparison(bool check, const QString& reason) {
    TEndComparison end;
    end.failed = true;
    end.logLines = {(check ? QStringLiteral("Ошибка: Не удалось сравнить с прошлым сбором или проверкой: ")
                           : QStringLiteral("Ошибка: Не удалось сравнить с прошлым сбором: ")) +
                    reason};
    return end;
}

}  // namespace

TEndComparison compareAtEnd(const QString& resultsPath, const TWatchList& watch) {
    TEndComparison end;
    // Kept outside the try so that the handlers can choose their wording. It is false until the
    // record is read, so a failure before that is worded as a collection's.
    bool check = false;
    try {
        const QString recordPath = TRunRecord::pathFor(resultsPath);
        if (!QFileInfo::exists(recordPath))
            return end;
        TCollection current = TCollection::endingWith(TRunRecord::read(recordPath));
        // An unfinished collection is left without a comparison and without a log line, the same
        // as a file with no run record.
        if (!current.finished())
            return end;
        // A check may be compared with an earlier check or collection, but a collection only with
        // collections, as a check's file holds fewer fields.
        check = current.kind() == TResultsKind::Check;
        const CollectionFolder::TEarlier earlier =
            check ? CollectionFolder::TEarlier::CollectionsAndChecks : CollectionFolder::TEarlier::Collections;
        const std::optional<TCollection> previous = CollectionFolder::newestSharing(
            current.folder(), current.addressSet(), earlier, current.last().resultsName);
        if (!previous) {
            // A check is made to be compared: it always says when it cannot be.
            if (check || CollectionFolder::holdsFinished(current.folder(), earlier, current.last().resultsName))
                end.logLines.append(check ? QStringLiteral("Сравнивать не с чем: ни в одном прошлом сборе или проверке "
                                                           "в этой папке нет ни одного из этих списков")
                                          : QStringLiteral("Сравнивать не с чем: ни в одном прошлом сборе в этой "
                                                           "папке нет ни одного из этих списков"));
            // Having nothing to compare with is not a failure: failed stays false. A collection is
            // silent here unless the folder holds another finished one.
            return end;
        }
        // Joined without a separator, so folder() must end in one.
        const QString previousPath = previous->folder() + previous->last().resultsName;
        const QString tablePath = changesTablePath(previousPath, resultsPath);
        // The earlier side comes first: swapped, new members would be counted as gone.
        TResultsComparison comparison(comparedSide(previousPath), comparedSide(resultsPath));
        // Links that repeat are not reported here: the callback does nothing with them.
        const TComparisonSummary summary =
            comparison.writeTable(tablePath, watch, [](const QString&, const TRepeatedLink&) {});
        // Set only once the table is written, so a path here means there is a table to open.
        end.tablePath = tablePath;
        end.logLines.append(comparisonLine(summary, tablePath));
        if (!watch.isEmpty())
            end.logLines.append(watchedLine(summary));
        end.watchAlerts = watchAlerts(summary);
    } catch (const TFailure& failure) {
        end = failedComparison(check, failure.message());
    } catch (const std::exception& failure) {
        end = failedComparison(check, QString::fromLocal8Bit(failure.what()));
    }
    return end;
}
