/*
 * Writes one row of list fields for each distinct member a status check meets. A member whose
 * fields cannot be read is noted as missing and the check goes on, while a failed write ends it.
 */
#include "scraping/TListFieldsStep.h"

#include "collections/TRunRecorder.h"
#include "platform/TFailure.h"
#include "results/ResultsColumns.h"
#include "results/TResultsFile.h"
#include "scraping/MemberRecord.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunFiles.h"
#include "scraping/TRunParts.h"

TListFieldsStep::TListFieldsStep(TRunParts& parts, TRunFiles& files) : m_parts(parts), m_files(files) {}

void TListFieldsStep::member(const TPageMember& member) {
    // Comes before the duplicate test, so the bar also moves for members already kept.
    m_parts.progress.memberDone(member.index, member.itemCount);
    if (!m_parts.account.firstAsking(member.key)) {
        return;
    }
    TResultsRow fields;
    try {
        fields = listFieldsOf(member.item, member.link);
    } catch (const std::exception& failure) {
        m_parts.account.memberMissing(member.list, member.link);
        m_files.recorder->memberMissing(m_parts.account.list(member.list).address, member.link);
        m_parts.failures.failed(failure);
        return;
    }
    try {
        m_files.resultsFile->writeRow(checkRowOf(fields, m_parts.account.list(member.list).address));
    } catch (const TFailure& failure) {
        m_parts.failures.failed(failure);
        // Set before the throw, because TCheckEnd asks for it after the run has unwound.
        m_writeFailed = true;
        throw TStopRun{};
    }
    ++m_rowsWritten;
}

void TListFieldsStep::retry(const TRetry& /*retry*/) {}
