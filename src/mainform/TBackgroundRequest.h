#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

class TRegisterTransport;
struct TRegisterResponse;

// One POST sent from a thread of its own, so that the window keeps handling
// its events while the register answers. The outcome comes back as values
// through a queued call on the receiver's thread; once the receiver is
// destroyed the call is dropped. The request owns what it uses (the transport
// keeps the HTTP client alive), so the window may close or be destroyed while
// the request is in flight.
class TBackgroundRequest final : public QThread {
    Q_OBJECT

public:
    // Called on the receiver's thread. The request deletes itself when done.
    static void post(std::shared_ptr<TRegisterTransport> transport, QString address, QByteArray body,
                     QByteArray contentType, QObject* receiver,
                     std::function<void(const TRegisterResponse& response)> onResponse,
                     std::function<void(const QString& failureMessage, long status)> onFailure);

signals:
    // Emitted on the request's thread, after it has let go of the transport.
    // status: the register's error status, or 0 when none came.
    void responded(const QByteArray& body, const QByteArray& contentType);
    void failed(const QString& failureMessage, long status);

protected:
    void run() override;

private:
    TBackgroundRequest(std::shared_ptr<TRegisterTransport> transport, QString address, QByteArray body,
                       QByteArray contentType);

    std::shared_ptr<TRegisterTransport> m_transport;
    QString m_address;
    QByteArray m_body;
    QByteArray m_contentType;
};
