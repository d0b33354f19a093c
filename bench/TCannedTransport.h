#pragma once

#include "TBareClient.h"

#include "register/TRegisterTransport.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// The register's answers to a request sequence, fetched once and then served
// from memory: a run over it does the engine's own work and nothing of the
// network's. The answers are UTF-8, as the register sends them.
class TCannedTransport final : public TRegisterTransport {
public:
    TCannedTransport(const std::vector<TBareRequest>& requests, std::vector<std::string> answers) {
        for (std::size_t index = 0; index < requests.size() && index < answers.size(); ++index)
            m_answers[{requests[index].address, requests[index].body}] = QByteArray::fromStdString(answers[index]);
    }

    TRegisterResponse post(const QString& address, const QByteArray& body, const QByteArray&) override {
        return {answer(address, body), kContentType};
    }
    void setUserAgent(const QByteArray&) override {}

private:
    inline static const QByteArray kContentType = QByteArrayLiteral("application/json; charset=utf-8");

    const QByteArray& answer(const QString& address, const QByteArray& body) const {
        static const QByteArray kNone;
        const auto found = m_answers.find({address.toStdString(), body.toStdString()});
        return found == m_answers.end() ? kNone : found->second;
    }

    std::map<std::pair<std::string, std::string>, QByteArray> m_answers;
};
