#pragma once

#include "register/THttpClient.h"
#include "session/TSroLinkPaging.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QWidget;
class TLogMemo;
struct TRegisterResponse;

// «Загрузить ссылки на все СРО» (Button1): pages through the register's SRO
// list and fills the address list with every SRO's member list address.
// Each page is asked for off the UI thread; the window goes on handling its
// events, and the answer comes back through a queued call. The user's list
// stays until a page brings an SRO: a register that is down or empty must
// not cost them their addresses (nor urls.txt on close). UI thread only.
class TSroLinkLoader final : public QObject {
    Q_OBJECT

public:
    // Runs a step of the load and shows what escapes it, as the window's
    // handlers do.
    using TGuard = std::function<void(const std::function<void()>& step)>;

    TSroLinkLoader(QString baseUrl, QPlainTextEdit* urlsMemo, TLogMemo* logsMemo, QWidget* button, TGuard guard,
                   QObject* parent);

    // Starts a load on the lease; the button stays disabled until it ends.
    void start(std::unique_ptr<THttpClient::TLease> lease);
    bool isLoading() const { return m_load != nullptr; }
    // The window has closed and saved the list as it was: a page that
    // arrives now leaves it so and ends the load.
    void windowClosed() { m_windowClosed = true; }

private:
    void requestPage();
    void pageArrived(const TRegisterResponse& response);
    void pageFailed(const QString& failureMessage, long status);
    void advance();
    void finish();

    struct TLoad {
        std::shared_ptr<THttpClient::TLease> lease;
        TSroLinkPaging paging;
        bool listReplaced = false;
    };

    QString m_baseUrl;
    QPlainTextEdit* m_urlsMemo;
    TLogMemo* m_logsMemo;
    QWidget* m_button;
    TGuard m_guard;
    std::unique_ptr<TLoad> m_load;
    bool m_windowClosed = false;
};
