/*
 * Walks the register's SRO list one page at a time. The caller sends address() and body(), hands
 * the outcome to arrived() or failed(), then calls advance(); once that returns false, endLine()
 * gives the closing message. The page number, the page count and the tallies behind endLine()
 * carry over between these calls.
 */
#include "session/TSroLinkPaging.h"

#include "platform/TFailure.h"
#include "register/RegisterApi.h"
#include "register/TJsonReader.h"
#include "register/TRegisterTransport.h"
#include "scraping/StatusAdvice.h"

TSroLinkPaging::TSroLinkPaging(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

QString TSroLinkPaging::address() const { return sroListAddress(m_baseUrl); }

QByteArray TSroLinkPaging::body() const { return listRequestBody(m_page, TListPageSize::Sros); }

QByteArray TSroLinkPaging::contentType() const { return apiBytes(RegisterHeaders::ContentTypeJson); }

TSroLinkPaging::TPage TSroLinkPaging::arrived(const TRegisterResponse& response) {
    TPage page;
    try {
        const TJsonDocument document = response.registerDocument();
        const TJsonNode root = document.root();
        m_pageCount = root.at("data").integer("countPages");
        const TJsonNode items = root.at("data.data");
        const int itemCount = items.length();
        for (int index = 0; index < itemCount; ++index) {
            page.memberListAddresses.append(sroMemberListPageAddress(m_baseUrl, items.element(index).string("id")));
        }
    } catch (const TFailure& failure) {
        // Addresses read before the failure stay in the page and are counted below, so a page can
        // bring both addresses and an error line.
        page.errorLine = failed(failure.message());
    }
    m_addressCount += static_cast<int>(page.memberListAddresses.size());
    return page;
}

QString TSroLinkPaging::failed(const QString& failureMessage, long status) {
    m_anyFailed = true;
    const QString advice = statusAdvice(status, TAsked::SroListPage, QStringLiteral("страница %1").arg(m_page), false,
                                        TLaterStep::LoadLinksAgain);
    return QStringLiteral("Ошибка: ") + failureMessage + (advice.isEmpty() ? QString() : QLatin1Char('\n') + advice);
}

bool TSroLinkPaging::advance() {
    ++m_page;
    // With 3 pages counted, a failed page 2 still leads on to page 3.
    return m_page <= m_pageCount;
}

QString TSroLinkPaging::endLine() const {
    if (m_addressCount > 0 || m_anyFailed)
        return {};
    return QStringLiteral("Ошибка: В реестре не найдено ни одной СРО");
}
