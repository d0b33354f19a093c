#include "scraping/TRunEnd.h"

#include "platform/TFailure.h"
#include "results/ResultsTable.h"
#include "scraping/RunEndSteps.h"
#include "scraping/TMemberStep.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunFiles.h"
#include "scraping/TRunParts.h"
#include "scraping/TRunReports.h"
#include "scraping/TRunOutcome.h"

#include <QFileInfo>

TRunEnd::TRunEnd(TRunParts& parts, TRunFiles& files, TMemberStep& members, TRunFacts& facts)
    : m_parts(parts), m_files(files), m_members(members), m_facts(facts) {}

TRunOutcome TRunEnd::finish() {
    TRunOutcome outcome = closeResultsFile(m_parts, m_files, m_members.rowsWritten());
    const bool cutShort = outcome.stopped || m_members.writeFailed();
    m_parts.context.log(QStringLiteral("Итого: записано организаций: %1, ошибок: %2")
                            .arg(outcome.rowsWritten)
                            .arg(outcome.failures));
    if (cutShort) {
        m_parts.context.log(QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: "
                                           "orvanta-cli run --continue)"));
    } else if (outcome.failures > 0) {
        // «СТАРТ» is what fetches the rest: it offers to continue this collection.
        m_parts.context.log(QStringLiteral("Не всё удалось получить. Чтобы дособрать недостающее, позже нажмите "
                                           "«СТАРТ» (в консоли: orvanta-cli run --continue)"));
    }
    recordRunEnd(m_files, m_facts, outcome, cutShort);
    // The table takes a large run long to write: a close that cannot wait for
    // it still leaves the log, whose last line says how to make the table.
    m_parts.context.reports().saveLogSoFar(QStringLiteral("Таблица для Excel ещё не записана. Если файла %1 нет, "
                                                          "сделайте его командой: orvanta-cli xlsx %2")
                                               .arg(QFileInfo(tablePathFor(outcome.resultsPath)).fileName(),
                                                    m_files.resultsName));
    QString fileToOpen;
    writeTable(outcome, fileToOpen);
    if (!cutShort)
        compareWithEarlier(m_parts.context, m_files, outcome);
    m_parts.context.log(QStringLiteral("Открываем файл с результатами"));
    openOnDesktop(m_parts.context, fileToOpen);
    reportRunEnd(m_parts, outcome);
    return outcome;
}

// The table is made from the closed results file, so it holds exactly the
// rows that file holds. One that cannot be written costs the table only:
// the results file opens instead.
void TRunEnd::writeTable(TRunOutcome& outcome, QString& fileToOpen) {
    m_facts.rowsWritten = outcome.rowsWritten;
    m_facts.failures = outcome.failures;
    m_facts.stopped = outcome.stopped;
    const QString tablePath = tablePathFor(outcome.resultsPath);
    QString reason;
    try {
        writeResultsTable(outcome.resultsPath, tablePath, m_facts);
        m_parts.context.log(QStringLiteral("Таблица для Excel: ") + QFileInfo(tablePath).fileName());
        outcome.tablePath = tablePath;
        fileToOpen = tablePath;
        return;
    } catch (const TFailure& failure) {
        reason = failure.message();
    } catch (const std::exception& failure) {
        reason =
            QStringLiteral("Не удалось записать таблицу %1: %2").arg(tablePath, QString::fromLocal8Bit(failure.what()));
    }
    m_parts.context.log(QStringLiteral("Ошибка: ") + reason);
    outcome.tableFailed = true;
    fileToOpen = outcome.resultsPath;
}
