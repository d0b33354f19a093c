/*
 * Turns the raw bytes of a register answer into text or a JSON document, led by the charset in its
 * Content-Type. Parsing takes the bytes directly where that gives the same result and otherwise
 * decodes to text first. The TRegisterResponse methods apply this to their own body and type, and
 * registerDocument() also insists on a "data" member.
 */
#include "register/ResponseDecoding.h"

#include "platform/Windows1251.h"
#include "register/TRegisterTransport.h"
#include "register/TRequestFailure.h"

#include <QList>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

QString windows1251Text(const QByteArray& body) {
    return QString::fromStdU16String(
        decodeWindows1251(std::string_view(body.constData(), static_cast<std::size_t>(body.size()))));
}

// Compares exactly, so the caller lowers the case first; the same holds for isWindows1251().
bool isUtf8(const QByteArray& charset) { return charset == "utf-8" || charset == "utf8"; }

bool isAscii(const QByteArray& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

bool isWindows1251(const QByteArray& charset) {
    return charset == "windows-1251" || charset == "cp1251" || charset == "x-cp1251" || charset == "cp-1251";
}

} // namespace

QByteArray charsetOfContentType(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type itself. From `text/html; Charset="UTF-8"` part 1 gives the name
    // "charset" after lowering and the value UTF-8 without its quotes. The first charset parameter
    // wins.
    for (qsizetype index = 1; index < parts.size(); ++index) {
        const QByteArray parameter = parts[index].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QString decodeResponseBody(const QByteArray& body, const QByteArray& contentType) {
    const QByteArray charset = charsetOfContentType(contentType).toLower();
    if (isUtf8(charset))
        return QString::fromUtf8(body);
    if (isWindows1251(charset))
        return windows1251Text(body);
    return QString::fromLatin1(body);
}

// Valid UTF-8 decodes to UTF-16 and encodes back to the same bytes, so parsing
// the bytes gives the same document; only the byte-order mark that the
// decoder drops must be dropped here too. Invalid sequences take the long way:
// the decoder replaces them, which the JSON parser alone would refuse.
TJsonDocument parseResponseBody(const QByteArray& body, const QByteArray& contentType,
                                const std::atomic<bool>* cancel) {
    std::string_view bytes(body.constData(), static_cast<std::size_t>(body.size()));
    // Comes before any look at the charset, so an ASCII body takes the short way even with a
    // missing or unknown one. An empty body counts as ASCII as well.
    if (isAscii(body))
        return TJsonDocument::parseUtf8(bytes, cancel);
    if (isUtf8(charsetOfContentType(contentType).toLower()) && body.isValidUtf8()) {
        if (bytes.starts_with("\xEF\xBB\xBF"))
            bytes.remove_prefix(3);
        return TJsonDocument::parseUtf8(bytes, cancel);
    }
    // Non-ASCII bytes without a named charset come here even if they form valid UTF-8, and are
    // read one character per byte.
    return TJsonDocument::parse(decodeResponseBody(body, contentType), cancel);
}

QString TRegisterResponse::text() const { return decodeResponseBody(body, contentType); }

TJsonDocument TRegisterResponse::document() const { return parseResponseBody(body, contentType); }

TJsonDocument TRegisterResponse::registerDocument(const std::atomic<bool>* cancel) const {
    TJsonDocument parsed = parseResponseBody(body, contentType, cancel);
    // JSON that parses but lacks "data" is treated like a passing server fault: Transient tells
    // the caller that asking again may help.
    if (!parsed.root().at("data").exists())
        throw TRequestFailure(QStringLiteral("В ответе сервера нет данных реестра"), TRequestFailure::TKind::Transient);
    return parsed;
}
