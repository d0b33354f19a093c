/*
 * Checks how the bytes of a response become text and then a JSON document, with the Content-Type
 * value as the guide to their charset. Table-driven tests take the stages in turn: finding the
 * charset name, decoding by it, and parsing, where the document parsed from the decoded text is
 * the yardstick for the one parsed from the bytes. The last test compares the Windows-1251
 * decoding with Qt's own decoder, one byte value at a time.
 */
#include "register/ResponseDecoding.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

namespace {

// The parameter's name is matched in any case, and blanks and quotes around the value are dropped,
// but the value keeps its own case: "UTF-8" is not lowered. A missing parameter and an empty value
// both give an empty result.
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
    // Latin-1 gives each byte the code point of the same number, so C0 E9 FF become U+00C0, U+00E9
    // and U+00FF. This is the text expected where the charset is unknown or not named.
    const QString latin1Bytes = QString(QChar(0xC0)) + QChar(0xE9) + QChar(0xFF);
    // The last body spells out its length of 3, since a QByteArray made from a plain literal would
    // end at the zero byte after "a".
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

// Answers are parsed from their bytes where that gives the same document as
// parsing the decoded text; the cases take both ways.
TEST(ResponseDecodingTest, ParsesTheBodyAsItsDecodedTextParses) {
    struct TCase {
        const char* name;
        QByteArray contentType;
        QByteArray body;
    };
    // A literal is split before "1" because a hex escape takes in the hex digits that follow it:
    // \x96 and 1 written together would be read as \x961.
    const TCase cases[] = {
        {"UTF-8", "application/json; charset=utf-8",
         "{\"name\":\"\xd0\x9e\xd0\x9e\xd0\x9e \xe2\x84\x96" "1\",\"share\":1.5}"},
        {"UTF-8 after a byte-order mark", "application/json; charset=UTF-8", "\xef\xbb\xbf{\"name\":\"\xd0\x9e\"}"},
        {"two byte-order marks", "application/json; charset=utf-8", "\xef\xbb\xbf\xef\xbb\xbf{\"name\":1}"},
        {"ill-formed UTF-8 in a string", "application/json; charset=utf-8", "{\"name\":\"\xd0\x9e\xff\xd0\"}"},
        {"a surrogate written as UTF-8", "application/json; charset=utf-8", "{\"name\":\"\xed\xa0\x80\"}"},
        {"a bare word", "application/json; charset=utf-8", "\xd0\x9e\xd0\x9e\xd0\x9e and more"},
        {"ASCII, named windows-1251", "application/json; charset=windows-1251", "{\"name\":\"ok\"} and more"},
        {"windows-1251", "application/json; charset=windows-1251", "{\"name\":\"\xce\xce\xce \xb9" "1\"}"},
        {"no charset, bytes above ASCII", "application/json", "{\"name\":\"\xd0\x9e\"}"},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The expected document is computed, not written down: a case claims that both ways agree,
        // not that its body is valid JSON.
        const TJsonDocument expected = TJsonDocument::parse(decodeResponseBody(testCase.body, testCase.contentType));
        const TJsonDocument parsed = parseResponseBody(testCase.body, testCase.contentType);
        EXPECT_EQ(parsed.root().exists(), expected.root().exists());
        EXPECT_EQ(parsed.root().asString(), expected.root().asString());
    }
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
