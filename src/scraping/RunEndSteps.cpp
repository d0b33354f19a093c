/*
 * Carries a finished run through its last steps, with one TRunOutcome passed between them.
 * closeResultsFile() creates it, recordRunEnd() hands its counts to the recorder,
 * compareWithEarlier() adds the watch alerts and the table's state, and reportRunEnd() announces
 * them. The comparison therefore has to come before the report, or the alerts would still be
 * empty.
 */
#include "scraping/RunEndSteps.h"

#include "collections/CollectionEnd.h"
#include "collections/TRunRecorder.h"
#include "platform/TFailure.h"
#include "results/ResultsTable.h"
#include "results/TResultsFile.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunEnvironment.h"
#include "scraping/TRunFailures.h"
#include "scraping/TRunFiles.h"
#include "scraping/TRunOutcome.h"
#include "scraping/TRunParts.h"
#include "scraping/TRunProgress.h"
#include "scraping/TRunReports.h"

#include <QDateTime>
#include <QFileInfo>

TRunOutcome closeResultsFile(TRunParts& parts, TRunFiles& files, int rowsWritten) {
    TRunOutcome outcome;
    outcome.resultsPath = files.resultsFile->path();
    outcome.rowsWritten = rowsWritten;
    outcome.stopped = parts.context.stopped();
    outcome.lists = parts.account.readings();
    bool closed = true;
    // A failed close is logged and counted instead of thrown, so the caller still gets an outcome
    // and can go on with the later steps.
    try {
        files.resultsFile->close();
    } catch (const TFailure& failure) {
        parts.context.log(QStringLiteral("Ошибка: ") + failure.message());
        closed = false;
    }
    // A failed close adds one: 2 unrecovered failures and a failed close give 3.
    outcome.failures = parts.failures.unrecovered() + (closed ? 0 : 1);
    return outcome;
}

void recordRunEnd(TRunFiles& files, TRunFacts& facts, const TRunOutcome& outcome, bool cutShort) {
    facts.ended = QDateTime::currentDateTime();
    // The stop is marked before the end is recorded. The facts and the recorder share one end
    // time, read once above.
    if (cutShort)
        files.recorder->stopped();
    files.recorder->ended(facts.ended, outcome.rowsWritten, outcome.failures);
}

QString compareWithEarlier(TRunContext& context, const TRunFiles& files, TRunOutcome& outcome) {
    const TEndComparison comparison = compareAtEnd(outcome.resultsPath, files.watch);
    for (const QString& line : comparison.logLines)
        context.log(line);
    outcome.watchAlerts = comparison.watchAlerts;
    // A failure noted earlier stays: a comparison that succeeds does not clear it.
    outcome.tableFailed = outcome.tableFailed || comparison.failed;
    return comparison.tablePath;
}

void openOnDesktop(TRunContext& context, const QString& path) {
    const TShellOpenOutcome opened = context.environment().openResultsFile(path);
    const QString name = QFileInfo(path).fileName();
    // Only the message is made here; the environment's call has already chosen what to open. Any
    // other outcome logs nothing.
    if (opened == TShellOpenOutcome::NoProgram) {
        context.log(QStringLiteral("Не найдена программа для открытия файла %1, открываем папку с ним").arg(name));
    } else if (opened == TShellOpenOutcome::Failed) {
        context.log(QStringLiteral("Не удалось открыть файл %1").arg(name));
    }
}

void reportRunEnd(TRunParts& parts, const TRunOutcome& outcome) {
    // Alerts are handed over before endReports(), and an empty list sends no report.
    if (!outcome.watchAlerts.isEmpty())
        parts.context.reports().watchedChanged(outcome.watchAlerts);
    parts.progress.reset();
    parts.context.endReports();
}
