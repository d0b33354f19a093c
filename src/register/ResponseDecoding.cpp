#include "register/ResponseDecoding.h"

#include "register/TRegisterTransport.h"

#include <QList>

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// Windows-1251 bytes 0x80..0xFF. Our own table rather than QStringDecoder:
// Qt builds without ICU (the usual Windows build) do not know this code page.
// 0x98 is unassigned and kept as U+0098, as browsers do.
constexpr std::array<char16_t, 128> kWindows1251High = {
    u'\u0402', u'\u0403', u'\u201A', u'\u0453', u'\u201E', u'\u2026', u'\u2020', u'\u2021', // 0x80
    u'\u20AC', u'\u2030', u'\u0409', u'\u2039', u'\u040A', u'\u040C', u'\u040B', u'\u040F', // 0x88
    u'\u0452', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014', // 0x90
    u'\u0098', u'\u2122', u'\u0459', u'\u203A', u'\u045A', u'\u045C', u'\u045B', u'\u045F', // 0x98
    u'\u00A0', u'\u040E', u'\u045E', u'\u0408', u'\u00A4', u'\u0490', u'\u00A6', u'\u00A7', // 0xA0
    u'\u0401', u'\u00A9', u'\u0404', u'\u00AB', u'\u00AC', u'\u00AD', u'\u00AE', u'\u0407', // 0xA8
    u'\u00B0', u'\u00B1', u'\u0406', u'\u0456', u'\u0491', u'\u00B5', u'\u00B6', u'\u00B7', // 0xB0
    u'\u0451', u'\u2116', u'\u0454', u'\u00BB', u'\u0458', u'\u0405', u'\u0455', u'\u0457', // 0xB8
    u'\u0410', u'\u0411', u'\u0412', u'\u0413', u'\u0414', u'\u0415', u'\u0416', u'\u0417', // 0xC0
    u'\u0418', u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F', // 0xC8
    u'\u0420', u'\u0421', u'\u0422', u'\u0423', u'\u0424', u'\u0425', u'\u0426', u'\u0427', // 0xD0
    u'\u0428', u'\u0429', u'\u042A', u'\u042B', u'\u042C', u'\u042D', u'\u042E', u'\u042F', // 0xD8
    u'\u0430', u'\u0431', u'\u0432', u'\u0433', u'\u0434', u'\u0435', u'\u0436', u'\u0437', // 0xE0
    u'\u0438', u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F', // 0xE8
    u'\u0440', u'\u0441', u'\u0442', u'\u0443', u'\u0444', u'\u0445', u'\u0446', u'\u0447', // 0xF0
    u'\u0448', u'\u0449', u'\u044A', u'\u044B', u'\u044C', u'\u044D', u'\u044E', u'\u044F', // 0xF8
};

QString decodeWindows1251(const QByteArray& body) {
    QString text(body.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : body) {
        const auto code = static_cast<unsigned char>(byte);
        *out++ = code < 0x80 ? QChar(code) : QChar(kWindows1251High[code - 0x80]);
    }
    return text;
}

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
    for (qsizetype index = 1; index < parts.size(); ++index) {
        const QByteArray parameter = parts[index].trimmed();
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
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
        return decodeWindows1251(body);
    return QString::fromLatin1(body);
}

// Valid UTF-8 decodes to UTF-16 and encodes back to the same bytes, so parsing
// the bytes gives the same document; only the byte-order mark that the
// decoder drops must be dropped here too. Invalid sequences take the long way:
// the decoder replaces them, which the JSON parser alone would refuse.
TJsonDocument parseResponseBody(const QByteArray& body, const QByteArray& contentType) {
    std::string_view bytes(body.constData(), static_cast<std::size_t>(body.size()));
    if (isAscii(body))
        return TJsonDocument::parseUtf8(bytes);
    if (isUtf8(charsetOfContentType(contentType).toLower()) && body.isValidUtf8()) {
        if (bytes.starts_with("\xEF\xBB\xBF"))
            bytes.remove_prefix(3);
        return TJsonDocument::parseUtf8(bytes);
    }
    return TJsonDocument::parse(decodeResponseBody(body, contentType));
}

QString TRegisterResponse::text() const { return decodeResponseBody(body, contentType); }

TJsonDocument TRegisterResponse::document() const { return parseResponseBody(body, contentType); }
