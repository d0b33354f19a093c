#pragma once

#include "register/TRegisterTransport.h"
#include "register/TRequestFailure.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

// An in-memory register behind the transport seam: SRO member lists in pages
// of 20 and member infos, answers or failures per address, and a hook that
// sees every request as it is sent. For run tests that need exact control of
// time and order; the real client is exercised against the HTTPS fake.
class TScriptedRegister final : public TRegisterTransport {
public:
    struct TRequest {
        QString address;
        QByteArray body;
        QByteArray contentType;
    };

    explicit TScriptedRegister(QString baseUrl) : m_baseUrl(std::move(baseUrl)) {}

    // Adds an SRO whose member ids are "<sroId>-1" .. "<sroId>-<count>".
    void addSro(const QString& sroId, int memberCount);

    QString listPageAddress(const QString& sroId) const { return m_baseUrl + "/sro/" + sroId + "/member/list"; }
    QString memberInfoAddressOf(const QString& memberId) const { return m_baseUrl + "/api/member/" + memberId + "/info"; }

    // A fixed answer or a failure for one address, in place of the model's. A
    // failure may come only the first `times` requests to the address; a
    // negative count is every time. Its message and whether it may pass come
    // from TRequestFailure::fromTransfer, as the real client's do: from the
    // status line, or from libcurl's code and its text for the failure.
    void answer(const QString& address, const QString& text) { m_answers[address] = text; }
    void failWithStatus(const QString& address, const QString& statusLine, int times = -1) {
        m_failures.insert(address, {statusFailure(statusLine), times});
    }
    void failTransfer(const QString& address, CURLcode code, const QString& detail, int times = -1);

    // The failure the client throws for an answer with this status line
    // ("HTTP/1.1 503 Service Unavailable").
    static TRequestFailure statusFailure(const QString& statusLine);

    std::function<void(const TRequest&)> onRequest;

    // Consulted first: an answer for this request, or nothing to go on as usual.
    std::function<std::optional<QString>(const TRequest&)> respond;

    // Answers as UTF-8 JSON, as the register does.
    TRegisterResponse post(const QString& address, const QByteArray& body, const QByteArray& contentType) override;
    void setUserAgent(const QByteArray& userAgent) override { m_userAgent = userAgent; }

    const std::vector<TRequest>& requests() const { return m_requests; }
    const QByteArray& userAgent() const { return m_userAgent; }

    static QJsonObject memberItem(const QString& id);
    static QJsonObject memberInfo(const QString& id);

private:
    QString answerText(const TRequest& request);
    QString memberListPage(const QString& sroId, int page) const;

    QString m_baseUrl;
    QMap<QString, int> m_sroSizes;
    QMap<QString, QString> m_answers;
    struct TScriptedFailure {
        TRequestFailure failure;
        int timesLeft;
    };
    QMap<QString, TScriptedFailure> m_failures;
    std::vector<TRequest> m_requests;
    QByteArray m_userAgent;
};
