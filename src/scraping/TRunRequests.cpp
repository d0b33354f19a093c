#include "scraping/TRunRequests.h"

#include "platform/TFailure.h"
#include "register/RegisterApi.h"
#include "register/TRegisterTransport.h"
#include "scraping/TRunContext.h"
#include "scraping/TRunControl.h"
#include "scraping/TRunFailures.h"
#include "scraping/TRunPacing.h"

std::shared_ptr<const TJsonDocument> TRunRequests::listPage(const QString& apiAddress, qint32 page) {
    m_context.holdBeforeRequest();
    TRegisterResponse response;
    try {
        response = m_context.transport().post(apiAddress, listRequestBody(page, TListPageSize::Members),
                                              apiBytes(RegisterHeaders::ContentTypeJson));
    } catch (const TFailure&) {
        m_context.endIfStopped();
        // A failed list request is a list request too: the next one waits.
        m_pacing.listRequestEnded();
        throw;
    }
    m_context.endIfStopped();
    m_pacing.listRequestEnded();
    auto document = std::make_shared<const TJsonDocument>(readAnswer(response));
    m_failures.retryAnswered();
    return document;
}

TJsonDocument TRunRequests::memberInfo(const QString& memberId) {
    m_context.holdBeforeRequest();
    TRegisterResponse info;
    try {
        info = m_context.transport().post(memberInfoAddress(m_context.environment().baseUrl, memberId),
                                          memberInfoRequestBody(), apiBytes(RegisterHeaders::ContentTypeJsonUtf8));
    } catch (const TFailure&) {
        m_context.endIfStopped();
        throw;
    }
    m_context.endIfStopped();
    TJsonDocument document = readAnswer(info);
    m_failures.retryAnswered();
    return document;
}

// A stop given while the answer is read cuts the read short; what is left of
// it is no failure of the register's, and the run ends as at any stop.
TJsonDocument TRunRequests::readAnswer(const TRegisterResponse& response) {
    try {
        TJsonDocument document = response.registerDocument(&m_context.control().stopRequestFlag());
        m_context.endIfStopped();
        return document;
    } catch (const TFailure&) {
        m_context.endIfStopped();
        throw;
    }
}
