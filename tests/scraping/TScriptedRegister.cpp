/*
 * Plays the register in memory: post() records a request, shows it to onRequest and hands it to
 * answerText(), which takes the first source that applies. The order is the respond hook, a
 * scripted failure, a fixed answer, then the generated member lists and infos. Failures, including
 * the closing 404 for an address nothing matches, leave post() as a thrown TRequestFailure.
 */
#include "TScriptedRegister.h"

#include <QRegularExpression>

TRequestFailure TScriptedRegister::statusFailure(const QString& statusLine) {
    TTransferEnd end;
    // The second blank-separated field is the code: "HTTP/1.1 503 Service Unavailable" gives 503.
    // A line without a number there gives 0.
    end.status = statusLine.section(QLatin1Char(' '), 1, 1).toLong();
    end.statusLine = statusLine.toLatin1();
    return TRequestFailure::fromTransfer(end);
}

void TScriptedRegister::failTransfer(const QString& address, CURLcode code, const QString& detail, int times) {
    TTransferEnd end;
    end.code = code;
    end.detail = detail;
    // Scripting the same address again replaces the earlier failure and its remaining count.
    m_failures.insert(address, {TRequestFailure::fromTransfer(end), times});
}

void TScriptedRegister::addSro(const QString& sroId, int memberCount) { m_sroSizes[sroId] = memberCount; }

QJsonObject TScriptedRegister::memberItem(const QString& id) {
    return QJsonObject{{"id", id},
                       {"short_description", "ООО \"Строй " + id + "\""},
                       {"member_status", QJsonObject{{"title", "Является членом"}}},
                       {"inn", "77" + id},
                       {"registry_registration_date_time_string", "2015-03-04 10:11:12"}};
}

QJsonObject TScriptedRegister::memberInfo(const QString& id) {
    return QJsonObject{{"data", QJsonObject{{"phones", "+7 495 000-" + id},
                                            {"index", "101000"},
                                            {"country", "Россия"},
                                            {"district", ""},
                                            {"locality", "Москва"},
                                            {"street", "ул. Тверская"},
                                            {"house", "1"},
                                            {"building", ""},
                                            {"room", ""},
                                            {"director", "Иванов И. И."},
                                            {"sro", QJsonObject{{"full_description", "СРО Строители"}}}}}};
}

QString TScriptedRegister::memberListPage(const QString& sroId, int page) const {
    const int total = m_sroSizes.value(sroId);
    QJsonArray items;
    // Pages count from 1. With 25 members, page 2 runs from 21 to 25, and page 3 starts at 41 and
    // stays empty.
    for (int number = (page - 1) * 20 + 1; number <= std::min(total, page * 20); ++number) {
        items.append(memberItem(sroId + "-" + QString::number(number)));
    }
    // The total goes out as a string but the page count as a number, rounded up: 25 members give
    // 44 / 20 = 2 pages, none give 0.
    const QJsonObject data{{"count", QString::number(total)}, {"countPages", (total + 19) / 20}, {"data", items}};
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact));
}

TRegisterResponse TScriptedRegister::post(const QString& address, const QByteArray& body,
                                          const QByteArray& contentType) {
    // Stored before the hook and the answer, so requests() also holds the requests that end in a
    // throw.
    m_requests.push_back({address, body, contentType});
    if (onRequest) {
        onRequest(m_requests.back());
    }
    return {answerText(m_requests.back()).toUtf8(), QByteArrayLiteral("application/json; charset=utf-8")};
}

QString TScriptedRegister::answerText(const TRequest& request) {
    const QString& address = request.address;
    if (respond) {
        // An empty optional falls through to the rest. A request answered here uses up none of the
        // failure's count.
        if (std::optional<QString> text = respond(request)) {
            return *text;
        }
    }
    // With times = 2 the count goes 2, 1, 0, and the third request moves on to the fixed answer or
    // the model. A negative count is never lowered, so it never runs out.
    if (const auto failure = m_failures.find(address); failure != m_failures.end() && failure->timesLeft != 0) {
        if (failure->timesLeft > 0) {
            --failure->timesLeft;
        }
        throw failure->failure;
    }
    if (m_answers.contains(address)) {
        return m_answers.value(address);
    }
    static const QRegularExpression listAddress(QStringLiteral("/api/sro/([^/]+)/member/list$"));
    static const QRegularExpression infoAddress(QStringLiteral("/api/member/([^/]+)/info$"));
    static const QRegularExpression pageNumber(QStringLiteral("\"page\":(\\d+)"));
    // An SRO that was not added falls through to the 404, while the info branch below answers for
    // any member id.
    if (const auto match = listAddress.match(address); match.hasMatch() && m_sroSizes.contains(match.captured(1))) {
        return memberListPage(match.captured(1), pageNumber.match(QString::fromLatin1(request.body)).captured(1).toInt());
    }
    if (const auto match = infoAddress.match(address); match.hasMatch()) {
        return QString::fromUtf8(QJsonDocument(memberInfo(match.captured(1))).toJson(QJsonDocument::Compact));
    }
    throw statusFailure(QStringLiteral("HTTP/1.1 404 Not Found"));
}
