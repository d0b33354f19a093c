/*
 * Ends a status check: closes its file, logs the totals, ends the record and, for a check that ran
 * through, compares it with an earlier one. One outcome travels through the steps; closing creates
 * it, the comparison adds to it, and the final report reads it.
 */
#include "scraping/TCheckEnd.h"

#include "scraping/RunEndSteps.h"
#include "scraping/TListFieldsStep.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunFiles.h"
#include "scraping/TRunOutcome.h"
#include "scraping/TRunParts.h"
#include "scraping/TRunReports.h"

TCheckEnd::TCheckEnd(TRunParts& parts, TRunFiles& files, TListFieldsStep& members, TRunFacts& facts)
    : m_parts(parts), m_files(files), m_members(members), m_facts(facts) {}

TRunOutcome TCheckEnd::finish() {
    TRunContext& context = m_parts.context;
    TRunOutcome outcome = closeResultsFile(m_parts, m_files, m_members.rowsWritten());
    // A failed write ends the check early just as a stop does. The file may then lack members, so
    // it is not compared.
    const bool cutShort = outcome.stopped || m_members.writeFailed();
    context.log(QStringLiteral("Итого: проверено организаций: %1, ошибок: %2")
                    .arg(outcome.rowsWritten)
                    .arg(outcome.failures));
    // Failures alone do not prevent the comparison; they just bring the advice to check again.
    if (cutShort) {
        context.log(QStringLiteral("Проверка не закончена и ни с чем не сравнивается. Чтобы проверить статусы, "
                                   "нажмите «Проверить статусы» ещё раз (в консоли: orvanta-cli check)"));
    } else if (outcome.failures > 0) {
        context.log(QStringLiteral("Не всё удалось проверить. Чтобы проверить недостающее, позже нажмите «Проверить "
                                   "статусы» ещё раз (в консоли: orvanta-cli check)"));
    }
    recordRunEnd(m_files, m_facts, outcome, cutShort);
    if (!cutShort) {
        // The comparison of a whole register takes seconds: a close that
        // cannot wait for it still leaves the log.
        context.reports().saveLogSoFar(
            QStringLiteral("Сравнение с прошлым сбором или проверкой не закончено: таблицы изменений может не быть"));
        outcome.tablePath = compareWithEarlier(context, m_files, outcome);
        if (!outcome.tablePath.isEmpty()) {
            context.log(QStringLiteral("Открываем таблицу изменений"));
            openOnDesktop(context, outcome.tablePath);
        }
    }
    // Must follow the comparison, which puts the watch alerts into the outcome.
    reportRunEnd(m_parts, outcome);
    return outcome;
}
