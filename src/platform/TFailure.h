#pragma once

#include <QString>
#include <stdexcept>

// The one failure type of the program: every operation that cannot complete
// throws it with a message meant for the user's log.
class TFailure : public std::runtime_error {
public:
    explicit TFailure(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString& message() const noexcept { return m_message; }

private:
    QString m_message;
};
