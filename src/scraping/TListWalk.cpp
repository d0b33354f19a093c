/*
 * Reads member lists page by page and passes their members to the step the run was given. A first
 * walk, a single page asked again and a second reading share processPage(), and differ in the
 * TReading they start with. A page that cannot be loaded or checked is noted with what a retry
 * needs, and the walk goes on to the next. Totals from the first usable page set how far the walk
 * goes.
 */
#include "scraping/TListWalk.h"

#include "platform/TFailure.h"
#include "register/RegisterApi.h"
#include "scraping/ListPageCheck.h"
#include "scraping/TListAccount.h"
#include "scraping/TPageMembers.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunFailures.h"
#include "scraping/TRunParts.h"
#include "scraping/TRunPacing.h"
#include "scraping/TRunProgress.h"
#include "scraping/TRunReports.h"
#include "scraping/TRunRequests.h"

#include <algorithm>

namespace {

// The organisation count as the bar's maximum: a decimal integer, else 1.
qint32 decimalOrOne(const QString& text) {
    bool ok = false;
    const qint32 value = text.toInt(&ok, 10);
    // Empty text, as when no totals were read, gives 1.
    return ok ? value : 1;
}

}  // namespace

TListWalk::TListWalk(TRunParts& parts, TPageMembers& members) : m_parts(parts), m_members(members) {}

void TListWalk::walk(std::size_t list) {
    TReading reading;
    reading.list = list;
    // The bound is read anew after each page: the first page sets it.
    for (qint32 page = 1; page <= std::max(reading.pageCount, 1); ++page) {
        processPage(reading, page);
    }
    // Failed pages do not prevent this, but an exception leaving processPage() does; the list then
    // counts neither as short nor as read to the end.
    m_parts.account.list(list).walked = true;
}

void TListWalk::askAgain(const TRetry& retry) {
    TReading reading;
    reading.list = retry.list;
    // Keeps this page from setting the totals and the page count again.
    reading.firstPage = false;
    m_parts.progress.restoreStages(retry.stagesPosition, retry.stagesMaximum);
    processPage(reading, retry.page);
}

void TListWalk::readAgain(std::size_t list) {
    const TListAccount::TList& known = m_parts.account.list(list);
    // Dereferences the count, so it must be known; needsReadingAgain() is true just for lists that
    // have one.
    m_parts.context.log(QStringLiteral("Читаем список ещё раз: %1\u00A0— в реестре организаций: %2, получено: %3")
                      .arg(known.address)
                      .arg(*known.count)
                      .arg(known.seenCount));
    TReading reading;
    reading.list = list;
    reading.again = true;
    // When recovery has already asked for page 1, the loop leaves it out and no other page may
    // pass for the first. The page count known so far then bounds the loop.
    reading.firstPage = !known.pagesAskedAgain.contains(1);
    reading.pageCount = known.pageCount;
    for (qint32 page = 1; page <= std::max(reading.pageCount, 1); ++page) {
        if (!m_parts.account.list(list).pagesAskedAgain.contains(page)) {
            processPage(reading, page);
        }
    }
}

void TListWalk::processPage(TReading& reading, qint32 page) {
    const QString address = m_parts.account.list(reading.list).address;
    if (m_parts.failures.recovering()) {
        // Noted before the request, so a page that fails again still counts as asked, and
        // needsReadingAgain() does not ask for it without end.
        m_parts.account.list(reading.list).pagesAskedAgain.insert(page);
    }
    m_parts.pacing.waitBeforeListRequest();
    m_parts.context.reports().loadingPage(address, page);
    m_parts.context.log(QStringLiteral("Загружаем: ") + address + QStringLiteral(", страница ") + QString::number(page));
    try {
        std::shared_ptr<const TJsonDocument> document;
        try {
            document = m_parts.requests.listPage(m_parts.account.list(reading.list).apiAddress, page);
            checkListPage(*document, reading.firstPage);
        } catch (const TFailure& failure) {
            // Covers the request and the page check alone. The bar's position goes into the retry
            // so that askAgain() can put it back.
            m_parts.account.list(reading.list).failedPages.insert(page);
            m_parts.failures.failed(failure, TRetry::ofPage(reading.list, address, page,
                                                            m_parts.progress.stagesPosition(),
                                                            m_parts.progress.stagesMaximum()));
            return;
        }

        // An answer clears an earlier failure of the page, without which readToEnd() would stay
        // false.
        m_parts.account.list(reading.list).failedPages.remove(page);
        const TJsonNode root = document->root();
        if (reading.firstPage) {
            readTotals(reading, root);
        }
        const TJsonNode items = root.at("data.data");
        const int itemCount = items.length();
        for (int index = 0; index < itemCount; ++index) {
            passOn(reading, document, items.element(index), index, itemCount);
        }
    } catch (const std::exception& failure) {
        // Something failed after the page was accepted. It is counted without a retry and the page
        // is not marked as failed; members not reached can still show up as a short count.
        m_parts.failures.failed(failure);
    }
}

void TListWalk::readTotals(TReading& reading, const TJsonNode& root) {
    const TJsonNode data = root.at("data");
    TListAccount::TList& list = m_parts.account.list(reading.list);
    // Without this node firstPage stays true, so a later page of the same reading may still bring
    // the totals.
    if (data.exists()) {
        reading.countText = data.string("count");
        // A missing page count becomes 0, which the loops treat as one page. With 7 on page 1, the
        // bound in walk() rises from 1 to 7.
        reading.pageCount = static_cast<qint32>(data.at("countPages").asCount().value_or(0));
        m_parts.progress.pagesCounted(reading.pageCount);
        reading.firstPage = false;
        list.count = data.at("count").asCount();
        list.pageCount = reading.pageCount;
    }
    m_parts.context.log(QStringLiteral("Найдено: ") + reading.countText + QStringLiteral(" организаций на ") +
                  QString::number(reading.pageCount) + QStringLiteral(" страницах"));
    // Such a list is never reported as short, and is recorded as not read to the end.
    if (!list.count) {
        m_parts.context.log(QStringLiteral("Полноту списка проверить нельзя, число организаций не прочитано: ") +
                      list.address);
    }
    m_parts.progress.listCounted(decimalOrOne(reading.countText));
}

// A second reading passes a member its list brought before over without a
// request.
void TListWalk::passOn(const TReading& reading, const std::shared_ptr<const TJsonDocument>& page,
                       const TJsonNode& item, int index, int itemCount) {
    TPageMember member;
    member.list = reading.list;
    member.link = memberPageAddress(m_parts.context.environment().baseUrl, item.string("id"));
    member.key = TListAccount::keyOf(member.link);
    // memberSeen() stands first because it also does the counting, which a first reading needs
    // too. If a list states 120 and brought 118, a second reading passes those 118 over and hands
    // on the two new ones.
    if (m_parts.account.memberSeen(reading.list, member.key) && reading.again) {
        m_parts.progress.memberDone(index, itemCount);
        return;
    }
    // Sharing the document keeps the page alive for as long as a step holds on to the member.
    member.page = page;
    member.item = item;
    member.index = index;
    member.itemCount = itemCount;
    m_members.member(member);
}
