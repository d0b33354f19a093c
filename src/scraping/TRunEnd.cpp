#include "scraping/TRunEnd.h"

#include "collections/CollectionEnd.h"
#include "collections/TRunRecorder.h"
#include "platform/TFailure.h"
#include "results/ResultsTable.h"
#include "results/TResultsFile.h"
#include "scraping/TMemberStep.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunFailures.h"
#include "scraping/TRunFiles.h"
#include "scraping/TRunParts.h"
#include "scraping/TRunProgress.h"
#include "scraping/TRunReports.h"
#include "scraping/TRunOutcome.h"

#include <QFileInfo>

TRunEnd::TRunEnd(TRunParts& parts, TRunFiles& files, TMemberStep& members, TRunFacts& facts)
    : m_parts(parts), m_files(files), m_members(members), m_facts(facts) {}

TRunOutcome TRunEnd::finish() {
    TRunOutcome outcome;
    outcome.resultsPath = m_files.resultsFile->path();
    outcome.rowsWritten = m_members.rowsWritten();
    outcome.stopped = m_parts.context.stopped();
    outcome.lists = m_parts.account.readings();
    const bool cutShort = outcome.stopped || m_members.writeFailed();

    bool closed = true;
    try {
        m_files.resultsFile->close();
    } catch (const TFailure& failure) {
        m_parts.context.log(QStringLiteral("Ошибка: ") + failure.message());
        closed = false;
    }
    outcome.failures = m_parts.failures.unrecovered() + (closed ? 0 : 1);
    m_parts.context.log(QStringLiteral("Итого: записано организаций: %1, ошибок: %2")
                      .arg(outcome.rowsWritten)
                      .arg(outcome.failures));
    if (cutShort) {
        m_parts.context.log(QStringLiteral("Чтобы продолжить сбор с этого места, нажмите «СТАРТ» (в консоли: orvanta-cli "
                                     "run --continue)"));
    } else if (outcome.failures > 0) {
        // «СТАРТ» is what fetches the rest: it offers to continue this collection.
        m_parts.context.log(QStringLiteral("Не всё удалось получить. Чтобы дособрать недостающее, позже нажмите "
                                           "«СТАРТ» (в консоли: orvanta-cli run --continue)"));
    }
    // The record is whole before anything slow: a run the close cuts off
    // while its table is written is still known as ended.
    m_facts.ended = QDateTime::currentDateTime();
    if (cutShort)
        m_files.recorder->stopped();
    m_files.recorder->ended(m_facts.ended, outcome.rowsWritten, outcome.failures);
    // The table takes a large run long to write: a close that cannot wait for
    // it still leaves the log, whose last line says how to make the table.
    m_parts.context.reports().saveLogSoFar(QStringLiteral("Таблица для Excel ещё не записана. Если файла %1 нет, "
                                                    "сделайте его командой: orvanta-cli xlsx %2")
                                         .arg(QFileInfo(tablePathFor(outcome.resultsPath)).fileName(),
                                              m_files.resultsName));
    QString fileToOpen;
    writeTable(outcome, fileToOpen);
    if (!cutShort) {
        const TEndComparison comparison = compareAtEnd(outcome.resultsPath, m_files.watch);
        for (const QString& line : comparison.logLines)
            m_parts.context.log(line);
        outcome.watchAlerts = comparison.watchAlerts;
    }
    m_parts.context.log(QStringLiteral("Открываем файл с результатами"));
    openResults(fileToOpen);
    if (!outcome.watchAlerts.isEmpty())
        m_parts.context.reports().watchedChanged(outcome.watchAlerts);
    m_parts.progress.reset();
    m_parts.context.endReports();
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
    fileToOpen = outcome.resultsPath;
}

// Whatever the desktop answers, the end steps go on. The system's action
// shows a file no program takes in its folder.
void TRunEnd::openResults(const QString& path) {
    const TShellOpenOutcome outcome = m_parts.context.environment().openResultsFile(path);
    const QString name = QFileInfo(path).fileName();
    if (outcome == TShellOpenOutcome::NoProgram) {
        m_parts.context.log(QStringLiteral("Не найдена программа для открытия файла %1, открываем папку с ним").arg(name));
    } else if (outcome == TShellOpenOutcome::Failed) {
        m_parts.context.log(QStringLiteral("Не удалось открыть файл %1").arg(name));
    }
}
