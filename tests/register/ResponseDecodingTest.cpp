#include "register/ResponseDecoding.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

namespace {

TEST(ResponseDecodingTest, FindsTheCharsetParameter) {
    struct TCase {
        QByteArray contentType;
        QByteArray charset;
    };
    const TCase cases[] = {
        {"application/json; charset=utf-8", "utf-8"},
        {"application/json;charset=UTF-8", "UTF-8"},
        {R"(text/html; charset="windows-1251")", "windows-1251"},
        {"text/plain; format=flowed; Charset = cp1251 ", "cp1251"},
        {"application/json", ""},
        {"application/json; charset=", ""},
        {"", ""},
    };
    for (const TCase& testCase : cases)
        EXPECT_EQ(charsetOfContentType(testCase.contentType), testCase.charset) << testCase.contentType.toStdString();
}

TEST(ResponseDecodingTest, DecodesByTheNamedCharset) {
    struct TCase {
        QByteArray contentType;
        QByteArray body;
        QString text;
    };
    const QString latin1Bytes = QString(QChar(0xC0)) + QChar(0xE9) + QChar(0xFF);
    const TCase cases[] = {
        {"application/json; charset=utf-8", "\xd0\x9f\xd1\x80\xd0\xb8 \xe2\x84\x96", QStringLiteral("При №")},
        {"application/json; charset=UTF-8", "\xd0\x81", QStringLiteral("Ё")},
        {"text/html; charset=windows-1251", "\xcf\xf0\xe8 \xb9 \xa8\xb8 \x88 \x41", QStringLiteral("При № Ёё € A")},
        {"text/html; charset=Windows-1251", "\xc0\xff", QStringLiteral("Ая")},
        {"text/html; charset=cp1251", "\xc0\xff", QStringLiteral("Ая")},
        {"text/html; charset=unknown-8bit", "\xc0\xe9\xff", latin1Bytes},
        {"application/json", "\xc0\xe9\xff", latin1Bytes},
        {"", "\xc0\xe9\xff", latin1Bytes},
        {"application/json", QByteArray("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + QChar(u'b')},
    };
    for (const TCase& testCase : cases)
        EXPECT_EQ(decodeResponseBody(testCase.body, testCase.contentType), testCase.text)
            << testCase.contentType.toStdString();
}

// Our own Windows-1251 table against ICU's, where this Qt build has ICU.
TEST(ResponseDecodingTest, Windows1251TableMatchesIcu) {
    QStringDecoder reference("windows-1251");
    if (!reference.isValid())
        GTEST_SKIP() << "this Qt build has no Windows-1251 decoder";
    for (int code = 0; code < 256; ++code) {
        const QByteArray byte(1, static_cast<char>(code));
        EXPECT_EQ(decodeResponseBody(byte, "text/plain; charset=windows-1251"), QString(reference(byte)))
            << "byte " << code;
    }
}

} // namespace
