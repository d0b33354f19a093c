/*
 * Takes the address lines through the whole reading of a run's lists: first each list in turn,
 * then the recovery pass, the count check and the record. The account carries what is known of
 * each list from one step to the next.
 */
#include "scraping/TListPasses.h"

#include "collections/TRunRecorder.h"
#include "platform/Trim.h"
#include "register/RegisterApi.h"
#include "scraping/SkipList.h"
#include "scraping/TListWalk.h"
#include "scraping/TRecoveryPass.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunParts.h"

TListPasses::TListPasses(TRunParts& parts, TListWalk& walk, TPageMembers& members, TRunRecorder& recorder,
                         const TSkipList* skipList)
    : m_parts(parts), m_walk(walk), m_members(members), m_recorder(recorder), m_skipList(skipList) {}

void TListPasses::run(const QStringList& addressLines) {
    for (const QString& line : addressLines) {
        walkAddress(line);
    }
    TRecoveryPass(m_parts.context, m_parts.failures, m_parts.account, m_walk, m_members).run();
    // Checked after recovery, since pages asked for again can still bring a list up to its count.
    m_parts.account.checkCounts(m_parts.context, m_parts.failures);
    recordListsLeft();
}

void TListPasses::walkAddress(const QString& line) {
    const QString address = Trim(line);
    if (address.isEmpty()) {
        return;
    }
    // Asked before contains(), which is also true for a collected list and would log the wrong
    // reason.
    if (m_skipList != nullptr && m_skipList->isCollected(address)) {
        m_parts.context.log(QStringLiteral("Пропускаем список, собранный в этом сборе полностью: ") + address);
        return;
    }
    if (m_skipList != nullptr && m_skipList->contains(address)) {
        m_parts.context.log(QStringLiteral("Пропускаем список из skip.txt: ") + address);
        return;
    }
    // Skipped lists never get here, so they are neither counted nor recorded.
    const std::size_t list =
        m_parts.account.add(address, rewriteMemberListAddress(address, m_parts.context.environment().baseUrl));
    m_walk.walk(list);
    TListAccount::TList& walked = m_parts.account.list(list);
    if (TListAccount::readToEnd(walked)) {
        walked.recorded = true;
        m_recorder.addressFinished(address, true);
    }
}

void TListPasses::recordListsLeft() {
    for (std::size_t index = 0; index < m_parts.account.size(); ++index) {
        TListAccount::TList& list = m_parts.account.list(index);
        // The flag keeps a list from being recorded twice; one completed during recovery is
        // recorded here as read to the end.
        if (!list.recorded) {
            list.recorded = true;
            m_recorder.addressFinished(list.address, TListAccount::readToEnd(list));
        }
    }
}
