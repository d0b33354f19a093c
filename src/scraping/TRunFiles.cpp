#include "scraping/TRunFiles.h"

#include "collections/TRunRecorder.h"
#include "platform/NumberedFile.h"
#include "platform/TFailure.h"
#include "results/ResultsTable.h"
#include "results/TResultsFile.h"
#include "scraping/SkipList.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunFailures.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// A table whose writing a close cut off leaves its temporary file behind
// (data<N>.xlsx.tmp); only such files of the program's own go, never a file
// of the user's.
void removeUnfinishedTables(const QString& programFolder) {
    static const QRegularExpression unfinishedTable(QStringLiteral("^data-?[0-9]+\\.xlsx\\.tmp$"));
    const QDir folder(programFolder);
    for (const QString& name : folder.entryList({QStringLiteral("data*.xlsx.tmp")}, QDir::Files | QDir::Hidden)) {
        if (unfinishedTable.match(name).hasMatch()) {
            QFile::remove(folder.filePath(name));
        }
    }
}

QString resultsFileName(TResultsKind kind, qint32 number) {
    return (kind == TResultsKind::Check ? QStringLiteral("check%1.csv") : QStringLiteral("data%1.csv")).arg(number);
}

// data<tick>.csv (check<tick>.csv), or the next number whose name is free:
// the tick count starts again at every boot, and an earlier run's file is
// never replaced.
std::unique_ptr<TResultsFile> createResultsFile(const QString& programFolder, TResultsKind kind, qint32 tick,
                                                QString& name) {
    std::unique_ptr<TResultsFile> file;
    const std::optional<qint32> number = takeNumberedName(tick, [&](qint32 candidate) {
        file = TResultsFile::createNew(programFolder + resultsFileName(kind, candidate), kind);
        return file != nullptr;
    });
    if (!number) {
        throw TFailure(QStringLiteral("Не удалось создать файл %1: все имена до %2 заняты")
                           .arg(programFolder + resultsFileName(kind, tick),
                                resultsFileName(kind, lastNumberedName(tick))));
    }
    name = resultsFileName(kind, *number);
    return file;
}

}  // namespace

TRunFiles::TRunFiles() = default;
TRunFiles::TRunFiles(TRunFiles&&) noexcept = default;
TRunFiles::~TRunFiles() = default;

std::optional<TRunFiles> TRunFiles::prepare(TRunContext& context, TRunFacts& facts, TResultsKind kind) {
    const TRunEnvironment& environment = context.environment();
    const bool check = kind == TResultsKind::Check;
    TRunFiles files;
    try {
        // A status check looks at every member: nothing is left out.
        const QString skipFile = check ? QString()
                                       : environment.skipFile.value_or(environment.programFolder +
                                                                       QStringLiteral("skip.txt"));
        files.skipList = std::make_unique<TSkipList>(
            skipFile.isEmpty() ? TSkipList() : TSkipList::load(skipFile, environment.programFolder));
        for (const QString& failure : files.skipList->failures()) {
            context.log(QStringLiteral("Ошибка: ") + failure);
        }
        if (files.skipList->size() > 0) {
            context.log(
                QStringLiteral("В файле skip.txt найдено %1 записей с URL объявлений, которые не будут загружаться.")
                    .arg(files.skipList->size()));
        }
        // A watch list that cannot be read costs the watching only: the run goes on.
        files.watch = TWatchList::loadInFolder(environment.programFolder,
                                               [&context](const QString& line) { context.log(line); });
        removeUnfinishedTables(environment.programFolder);
        files.resultsFile = createResultsFile(environment.programFolder, kind, static_cast<qint32>(context.now()),
                                              files.resultsName);
        context.log(QStringLiteral("Данные будут записываться в файл ") + files.resultsFile->path());
        if (const auto& continuation = environment.continuation; continuation && !check) {
            // The earlier files' links and the lists read whole are passed
            // over as skip.txt's entries are.
            const TSkipList collected = TSkipList::fromText(
                (continuation->earlierFiles + continuation->listsDone).join(QLatin1Char('\n')),
                environment.programFolder);
            for (const QString& failure : collected.failures())
                context.log(QStringLiteral("Ошибка: ") + failure);
            files.skipList->addCollected(collected);
            for (const QString& earlier : continuation->earlierFiles)
                facts.earlierFiles.append(environment.programFolder + earlier);
            context.log(QStringLiteral("Продолжаем сбор: ") + continuation->description);
        }
    } catch (const std::exception& failure) {
        context.log(QStringLiteral("Ошибка: ") + failureText(failure));
        return std::nullopt;
    }
    files.recorder = std::make_unique<TRunRecorder>(
        files.resultsFile->path(), facts.addresses,
        environment.continuation && !check ? environment.continuation->earlierFiles : QStringList(), facts.started,
        [&context](const QString& line) { context.log(line); }, kind);
    return files;
}
