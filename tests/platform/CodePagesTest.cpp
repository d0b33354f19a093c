#include "platform/CodePages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TEncodingCase {
    const char* name;
    std::u16string text;
    std::string windows1251;
};

void PrintTo(const TEncodingCase& encodingCase, std::ostream* out) { *out << encodingCase.name; }

class TWindows1251Test : public testing::TestWithParam<TEncodingCase> {};

TEST_P(TWindows1251Test, Encodes) { EXPECT_EQ(encodeWindows1251(GetParam().text), GetParam().windows1251); }

// Bytes 0x80 to 0xFF of the code page (0x98 has no character), each written as
// that byte; the row writer sees mostly these, so they take a quicker way
// than the best-fit conversion, which the same text with one more character takes.
TEST(TWindows1251CharactersTest, EachCharacterOfTheCodePageIsItsByte) {
    const std::u16string high =
        u"\u0402\u0403\u201A\u0453\u201E\u2026\u2020\u2021\u20AC\u2030\u0409\u2039\u040A\u040C\u040B\u040F"
        u"\u0452\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u2122\u0459\u203A\u045A\u045C\u045B\u045F"
        u"\u00A0\u040E\u045E\u0408\u00A4\u0490\u00A6\u00A7\u0401\u00A9\u0404\u00AB\u00AC\u00AD\u00AE\u0407"
        u"\u00B0\u00B1\u0406\u0456\u0491\u00B5\u00B6\u00B7\u0451\u2116\u0454\u00BB\u0458\u0405\u0455\u0457"
        u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзийклмнопрстуфхцчшщъыьэюя";
    std::string bytes;
    for (int code = 0x80; code <= 0xFF; ++code) {
        if (code != 0x98)
            bytes += static_cast<char>(code);
    }
    ASSERT_EQ(high.size(), bytes.size());
    EXPECT_EQ(encodeWindows1251(high), bytes);
    EXPECT_EQ(encodeWindows1251Exactly(high), bytes);
    EXPECT_EQ(encodeWindows1251(high + u"ü"), bytes + "u");
    EXPECT_EQ(encodeWindows1251Exactly(high + u"ü"), std::nullopt);
    EXPECT_EQ(encodeWindows1251Exactly(u"a\xD83D" u"b"), std::nullopt);
    EXPECT_EQ(encodeWindows1251Exactly(u""), "");
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Texts, TWindows1251Test,
    testing::Values(
        TEncodingCase{"Empty", u"", ""},
        TEncodingCase{"Ascii", u"Plain; \"text\" 123", "Plain; \"text\" 123"},
        TEncodingCase{"Cyrillic", u"АЯаяЁё", "\xC0\xDF\xE0\xFF\xA8\xB8"},
        TEncodingCase{"InTheCodePage", u"€№—«»™’", "\x88\xB9\x97\xAB\xBB\x99\x92"},
        // Best fit where the system has one: Latin letters lose their marks.
        TEncodingCase{"BestFit", u"Müller Ça é", "Muller Ca e"},
        TEncodingCase{"NoEquivalent", u"中文 ok", "?? ok"},
        TEncodingCase{"SurrogatePairIsOneCharacter", u"a😀b", "a?b"},
        TEncodingCase{"LoneHighSurrogate", u"a\xD83D" u"b", "a?b"},
        TEncodingCase{"LoneLowSurrogate", u"a\xDE00" u"b", "a?b"},
        TEncodingCase{"HighSurrogateAtEnd", u"Я\xD83D", "\xDF?"},
        TEncodingCase{"EmbeddedNul", u"Я\0Я"s, "\xDF\0\xDF"s},
        TEncodingCase{"LongMixedText", std::u16string(5000, u'Ж') + u"中" + std::u16string(5000, u'ж'),
                      std::string(5000, '\xC6') + "?" + std::string(5000, '\xE6')}));

#ifndef _WIN32
// On Linux the default 8-bit code page is UTF-8.
TEST(DefaultCodePageTest, IsUtf8OnLinux) {
    const std::u16string text = u"urls: https://reestr.orvanta.ru/sro/78 Ёлка € 😀";
    const std::string utf8 = "urls: https://reestr.orvanta.ru/sro/78 "
                             "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(encodeDefaultCodePage(text), utf8);
    EXPECT_EQ(decodeDefaultCodePage(utf8), text);
    EXPECT_EQ(encodeDefaultCodePage(u"a\xD83D" u"b\xDE00"), "a?b?");
    EXPECT_EQ(decodeDefaultCodePage("a\0b"s), u"a\0b"s);
}

TEST(DefaultCodePageTest, DecodesInvalidUtf8AsReplacementCharacters) {
    EXPECT_EQ(decodeDefaultCodePage("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(decodeDefaultCodePage("\xC0\xAF"), u"\uFFFD\uFFFD");          // overlong "/"
    EXPECT_EQ(decodeDefaultCodePage("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
    EXPECT_EQ(decodeDefaultCodePage("\xD0"), u"\uFFFD");                      // cut short
    EXPECT_EQ(decodeDefaultCodePage("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");  // past U+10FFFF
}
#endif

}  // namespace
