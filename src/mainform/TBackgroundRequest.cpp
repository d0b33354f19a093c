/*
 * Runs one blocking POST on its own thread and hands the outcome back through queued signals.
 * post() creates the object, makes the connections and only then starts the thread, so no signal
 * can come too early. run() turns the exceptions it catches into a message and a status, since
 * none may leave a thread's body. One of the two outcome signals follows.
 */
#include "mainform/TBackgroundRequest.h"

#include "platform/TFailure.h"
#include "register/TRegisterTransport.h"
#include "register/TRequestFailure.h"

#include <exception>

TBackgroundRequest::TBackgroundRequest(std::shared_ptr<TRegisterTransport> transport, QString address,
                                       QByteArray body, QByteArray contentType)
    : m_transport(std::move(transport)),
      m_address(std::move(address)),
      m_body(std::move(body)),
      m_contentType(std::move(contentType)) {}

void TBackgroundRequest::post(std::shared_ptr<TRegisterTransport> transport, QString address, QByteArray body,
                              QByteArray contentType, QObject* receiver,
                              std::function<void(const TRegisterResponse& response)> onResponse,
                              std::function<void(const QString& failureMessage, long status)> onFailure) {
    auto* request = new TBackgroundRequest(std::move(transport), std::move(address), std::move(body),
                                           std::move(contentType));
    // The receiver as context makes the callback run on its thread; the response crosses as two
    // byte arrays and is put together again there.
    connect(
        request, &TBackgroundRequest::responded, receiver,
        [onResponse = std::move(onResponse)](const QByteArray& responseBody, const QByteArray& responseType) {
            onResponse(TRegisterResponse{responseBody, responseType});
        },
        Qt::QueuedConnection);
    connect(request, &TBackgroundRequest::failed, receiver, std::move(onFailure), Qt::QueuedConnection);
    // The object belongs to the thread that called post(), so that thread's event loop deletes it,
    // after run() has returned.
    connect(request, &QThread::finished, request, &QObject::deleteLater);
    request->start();
}

// Request thread.
void TBackgroundRequest::run() {
    // Moved out of the member so that the reset below drops the request's own reference; a copy
    // would leave one held until the object is deleted.
    std::shared_ptr<TRegisterTransport> transport = std::move(m_transport);
    TRegisterResponse response;
    QString failureMessage;
    // Stays 0 unless the failure is a TRequestFailure, the only kind here that carries a status.
    long status = 0;
    bool succeeded = false;
    try {
        response = transport->post(m_address, m_body, m_contentType);
        succeeded = true;
    } catch (const TRequestFailure& failure) {
        failureMessage = failure.message();
        status = failure.status();
    } catch (const TFailure& failure) {
        failureMessage = failure.message();
    } catch (const std::exception& failure) {
        failureMessage = QString::fromLocal8Bit(failure.what());
    }
    // The receiver may want the client again as soon as it hears the outcome.
    transport.reset();
    if (succeeded) {
        emit responded(response.body, response.contentType);
    } else {
        emit failed(failureMessage, status);
    }
}
