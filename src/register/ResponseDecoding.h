#pragma once

#include "register/TJsonReader.h"

#include <QByteArray>
#include <QString>
#include <atomic>

// The value of the charset parameter of a Content-Type header, unquoted and
// as written; empty when there is none.
QByteArray charsetOfContentType(const QByteArray& contentType);

// A response body as text, by the charset its Content-Type names: UTF-8 and
// Windows-1251 (with its usual aliases) are decoded; no charset or an unknown
// one maps each byte to the character with the same number, so no byte is
// ever lost or replaced.
QString decodeResponseBody(const QByteArray& body, const QByteArray& contentType);

// The response body parsed as JSON, as TJsonDocument::parse() parses the text
// decodeResponseBody() gives. A body that is valid UTF-8 and either named so
// or plain ASCII (which every charset reads alike) is parsed from its own
// bytes, without a round trip through UTF-16.
// A cancel flag that is set ends the read (TJsonDocument::parseUtf8).
TJsonDocument parseResponseBody(const QByteArray& body, const QByteArray& contentType,
                                const std::atomic<bool>* cancel = nullptr);
