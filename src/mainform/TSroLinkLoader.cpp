/*
 * Loads a list page by page, one request at a time. start() creates the load state and asks for
 * the first page; each answer or failure then reaches advance(), which asks for the next page or
 * calls finish(). m_load exists only from start() to finish(), so the steps between use it without
 * a null check.
 */
#include "mainform/TSroLinkLoader.h"

#include "mainform/TBackgroundRequest.h"
#include "mainform/TLogMemo.h"

#include <QPlainTextEdit>
#include <QWidget>

TSroLinkLoader::TSroLinkLoader(QString baseUrl, QPlainTextEdit* urlsMemo, TLogMemo* logsMemo, QWidget* button,
                               TGuard guard, QObject* parent)
    : QObject(parent),
      m_baseUrl(std::move(baseUrl)),
      m_urlsMemo(urlsMemo),
      m_logsMemo(logsMemo),
      m_button(button),
      m_guard(std::move(guard)) {}

void TSroLinkLoader::start(std::unique_ptr<THttpClient::TLease> lease) {
    // Replaces whatever load is held, so callers check isLoading() first.
    m_load = std::make_unique<TLoad>(TLoad{std::move(lease), TSroLinkPaging(m_baseUrl)});
    m_button->setEnabled(false);
    requestPage();
}

void TSroLinkLoader::requestPage() {
    const TSroLinkPaging& paging = m_load->paging;
    TBackgroundRequest::post(
        m_load->lease, paging.address(), paging.body(), paging.contentType(), this,
        [this](const TRegisterResponse& response) { m_guard([&] { pageArrived(response); }); },
        [this](const QString& failureMessage, long status) { m_guard([&] { pageFailed(failureMessage, status); }); });
}

void TSroLinkLoader::pageArrived(const TRegisterResponse& response) {
    if (m_windowClosed) {
        finish();
        return;
    }
    const TSroLinkPaging::TPage page = m_load->paging.arrived(response);
    // Only the first page with addresses clears the memo; later ones append. Pages of 0, 3 and 2
    // addresses leave 5 lines.
    if (!page.memberListAddresses.isEmpty() && !m_load->listReplaced) {
        m_urlsMemo->clear();
        m_load->listReplaced = true;
    }
    for (const QString& address : page.memberListAddresses) {
        m_urlsMemo->appendPlainText(address);
    }
    if (!page.errorLine.isEmpty()) {
        m_logsMemo->appendLine(page.errorLine);
    }
    advance();
}

void TSroLinkLoader::pageFailed(const QString& failureMessage, long status) {
    // A failed page does not end the load by itself: the paging decides in advance().
    m_logsMemo->appendLine(m_load->paging.failed(failureMessage, status));
    advance();
}

void TSroLinkLoader::advance() {
    if (m_load->paging.advance()) {
        requestPage();
        return;
    }
    // Read before finish(), which destroys the paging.
    if (const QString endLine = m_load->paging.endLine(); !endLine.isEmpty())
        m_logsMemo->appendLine(endLine);
    finish();
}

void TSroLinkLoader::finish() {
    m_load.reset();
    m_button->setEnabled(true);
}
