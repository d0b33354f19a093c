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
