#include "scraping/TMemberStep.h"

#include "collections/TRunRecorder.h"
#include "platform/TFailure.h"
#include "results/TResultsFile.h"
#include "scraping/MemberRecord.h"
#include "scraping/SkipList.h"
#include "scraping/TListAccount.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunFailures.h"
#include "scraping/TRunFiles.h"
#include "scraping/TRunParts.h"
#include "scraping/TRunProgress.h"
#include "scraping/TRunRequests.h"

TMemberStep::TMemberStep(TRunParts& parts, TRunFiles& files) : m_parts(parts), m_files(files) {}

void TMemberStep::member(const TPageMember& member) {
    if (m_files.skipList->contains(member.link)) {
        m_parts.progress.memberDone(member.index, member.itemCount);
        // Members the collection holds already are the bulk of a
        // continuation: they go by without a line each.
        if (!m_files.skipList->isCollected(member.link))
            m_parts.context.log(QStringLiteral("Пропускаем организацию из skip.txt: ") + member.link);
        return;
    }
    // A repeat costs no request: one that failed is asked again in the
    // recovery pass, one written stays written once.
    if (!m_parts.account.firstAsking(member.key)) {
        m_parts.progress.memberDone(member.index, member.itemCount);
        if (!m_parts.account.isMissing(member.key) && !m_repeatsLogged.contains(member.key)) {
            m_repeatsLogged.insert(member.key);
            m_parts.context.log(QStringLiteral("Пропускаем повтор, организация уже записана: ") + member.link);
        }
        return;
    }

    TJsonDocument info;
    try {
        info = m_parts.requests.memberInfo(member.item.string("id"));
    } catch (const TFailure& failure) {
        // One member that cannot be fetched costs that member only.
        m_parts.progress.memberDone(member.index, member.itemCount);
        missing(member.list, member.link);
        m_parts.failures.failed(failure, TRetry::ofMember(member.list, member.page, member.item, member.link));
        return;
    }
    m_parts.progress.memberDone(member.index, member.itemCount);
    writeMember(member.list, member.item, info, member.link);
}

void TMemberStep::retry(const TRetry& retry) {
    TJsonDocument info;
    try {
        info = m_parts.requests.memberInfo(retry.item.string("id"));
    } catch (const TFailure& failure) {
        m_parts.failures.failed(failure, retry);
        return;
    }
    writeMember(retry.list, retry.item, info, retry.link);
}

void TMemberStep::writeMember(std::size_t list, const TJsonNode& item, const TJsonDocument& info,
                              const QString& link) {
    MemberRecord record;
    try {
        record = buildMemberRecord(item, info.root(), link);
    } catch (const std::exception& failure) {
        missing(list, link);
        m_parts.failures.failed(failure);
        return;
    }
    m_parts.context.log(QStringLiteral("Добавлено в базу: ") + record.logShortName + QStringLiteral("; ") + record.logPhone);
    try {
        m_files.resultsFile->writeRow(record.fields);
    } catch (const TFailure& failure) {
        // A results file that no longer takes rows ends the whole run: going
        // on would only fetch members whose rows are lost.
        m_parts.failures.failed(failure);
        m_writeFailed = true;
        throw TStopRun{};
    }
    ++m_rowsWritten;
    m_parts.account.memberWritten(link);
    m_files.recorder->sroSeen(m_parts.account.list(list).address, record.fields[ResultsColumns::Sro]);
}

void TMemberStep::missing(std::size_t list, const QString& link) {
    m_parts.account.memberMissing(list, link);
    m_files.recorder->memberMissing(m_parts.account.list(list).address, link);
}
