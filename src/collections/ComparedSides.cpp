/*
 * Turns a results file's path into one side of a comparison and names the table the comparison
 * goes to. A side is the whole collection folded from the run records or, when the record is
 * absent, unreadable or about another file, the lone file with the reason.
 */
#include "collections/ComparedSides.h"

#include "collections/TCollection.h"
#include "platform/TFailure.h"

#include <QDir>
#include <QFileInfo>

TComparedSide comparedSide(const QString& resultsPath) {
    const QString recordPath = TRunRecord::pathFor(resultsPath);
    const auto alone = [&](const QString& why) {
        return TComparedSide{{QDir::toNativeSeparators(resultsPath)}, std::nullopt, why, {}};
    };
    if (!QFileInfo::exists(recordPath))
        return alone(QStringLiteral("файл %1 не найден").arg(QDir::toNativeSeparators(recordPath)));
    TRunRecord record;
    try {
        record = TRunRecord::read(recordPath);
    } catch (const TFailure& failure) {
        return alone(failure.message());
    }
    // pathFor() drops the last suffix, so data7.csv and data7.xlsx lead to the same data7.run.txt;
    // the name inside tells which one the record describes.
    if (record.resultsName != QFileInfo(resultsPath).fileName())
        return alone(
            QStringLiteral("файл %1 написан для %2").arg(QDir::toNativeSeparators(recordPath), record.resultsName));
    TCollection collection = TCollection::endingWith(record);
    // Has to come before coverage(): it strikes out missing links that have got a row since.
    collection.readResults();
    TComparedSide side;
    for (const QString& path : collection.resultsPaths())
        side.paths.append(QDir::toNativeSeparators(path));
    side.coverage = collection.coverage();
    for (const QString& note : collection.notes())
        side.notes.append(note + QStringLiteral("; списки этого запуска не считаются прочитанными до конца"));
    return side;
}

QString changesTablePath(const QString& oldResultsPath, const QString& newResultsPath) {
    const QFileInfo newFile(newResultsPath);
    return QDir::toNativeSeparators(
        newFile.absoluteDir().filePath(QStringLiteral("changes-%1-%2.xlsx")
                                           .arg(QFileInfo(oldResultsPath).completeBaseName(), newFile.completeBaseName())));
}
