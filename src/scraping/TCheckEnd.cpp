#include "scraping/TCheckEnd.h"

#include "collections/CollectionEnd.h"
#include "collections/TRunRecorder.h"
#include "platform/TFailure.h"
#include "results/ResultsTable.h"
#include "results/TResultsFile.h"
#include "scraping/TListFieldsStep.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunFiles.h"
#include "scraping/TRunOutcome.h"
#include "scraping/TRunParts.h"
#include "scraping/TRunReports.h"

#include <QFileInfo>

TCheckEnd::TCheckEnd(TRunParts& parts, TRunFiles& files, TListFieldsStep& members, TRunFacts& facts)
    : m_parts(parts), m_files(files), m_members(members), m_facts(facts) {}

TRunOutcome TCheckEnd::finish() {
    TRunContext& context = m_parts.context;
    TRunOutcome outcome;
    outcome.resultsPath = m_files.resultsFile->path();
    outcome.rowsWritten = m_members.rowsWritten();
    outcome.stopped = context.stopped();
    outcome.lists = m_parts.account.readings();
    const bool cutShort = outcome.stopped || m_members.writeFailed();

    bool closed = true;
    try {
        m_files.resultsFile->close();
    } catch (const TFailure& failure) {
        context.log(QStringLiteral("Ошибка: ") + failure.message());
        closed = false;
    }
    outcome.failures = m_parts.failures.unrecovered() + (closed ? 0 : 1);
    context.log(QStringLiteral("Итого: проверено организаций: %1, ошибок: %2")
                    .arg(outcome.rowsWritten)
                    .arg(outcome.failures));
    if (cutShort) {
        context.log(QStringLiteral("Проверка не закончена, и с прошлой она не сравнивается. Чтобы проверить статусы, "
                                   "нажмите «Проверить статусы» ещё раз (в консоли: orvanta-cli check)"));
    } else if (outcome.failures > 0) {
        context.log(QStringLiteral("Не всё удалось проверить. Чтобы проверить недостающее, позже нажмите «Проверить "
                                   "статусы» ещё раз (в консоли: orvanta-cli check)"));
    }
    m_facts.ended = QDateTime::currentDateTime();
    if (cutShort)
        m_files.recorder->stopped();
    m_files.recorder->ended(m_facts.ended, outcome.rowsWritten, outcome.failures);
    if (!cutShort) {
        // The comparison of a whole register takes seconds: a close that
        // cannot wait for it still leaves the log.
        context.reports().saveLogSoFar(
            QStringLiteral("Сравнение с прошлым сбором или проверкой не закончено: таблицы изменений может не быть"));
        const TEndComparison comparison = compareAtEnd(outcome.resultsPath, m_files.watch);
        for (const QString& line : comparison.logLines)
            context.log(line);
        outcome.watchAlerts = comparison.watchAlerts;
        outcome.tablePath = comparison.tablePath;
        if (!comparison.tablePath.isEmpty()) {
            context.log(QStringLiteral("Открываем таблицу изменений"));
            const TShellOpenOutcome opened = context.environment().openResultsFile(comparison.tablePath);
            if (opened == TShellOpenOutcome::NoProgram)
                context.log(QStringLiteral("Не найдена программа для открытия файла %1, открываем папку с ним")
                                .arg(QFileInfo(comparison.tablePath).fileName()));
            else if (opened == TShellOpenOutcome::Failed)
                context.log(QStringLiteral("Не удалось открыть файл %1").arg(QFileInfo(comparison.tablePath).fileName()));
        }
    }
    if (!outcome.watchAlerts.isEmpty())
        m_parts.context.reports().watchedChanged(outcome.watchAlerts);
    m_parts.progress.reset();
    context.endReports();
    return outcome;
}
