#include "platform/Windows1251.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// Every byte is a character of the code page (0x98 stands for U+0098), and
// every such character is written back as its byte.
TEST(Windows1251Test, EveryByteRoundTrips) {
    std::string bytes;
    for (int code = 0; code <= 0xFF; ++code)
        bytes += static_cast<char>(code);
    const std::u16string text = decodeWindows1251(bytes);
    ASSERT_EQ(text.size(), bytes.size());
    EXPECT_EQ(text[0xC0], u'А');
    EXPECT_EQ(text[0xFF], u'я');
    EXPECT_EQ(text[0xA8], u'Ё');
    EXPECT_EQ(text[0xB9], u'№');
    EXPECT_EQ(text[0x88], u'€');
    EXPECT_EQ(text[0x98], u'\u0098');
    EXPECT_EQ(encodeWindows1251(text), bytes);
}

struct TEncodingCase {
    const char* name;
    std::u16string text;
    std::string bytes;
};

void PrintTo(const TEncodingCase& encodingCase, std::ostream* out) { *out << encodingCase.name; }

class TWindows1251EncodingTest : public testing::TestWithParam<TEncodingCase> {};

// One byte per character whatever the character: its own byte, Windows'
// single best-fit byte, or "?".
TEST_P(TWindows1251EncodingTest, WritesOneBytePerCharacter) {
    EXPECT_EQ(encodeWindows1251(GetParam().text), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TWindows1251EncodingTest,
    testing::Values(
        TEncodingCase{"Empty", u"", ""},
        TEncodingCase{"Ascii", u"Plain; \"text\" 123", "Plain; \"text\" 123"},
        TEncodingCase{"Cyrillic", u"АЯаяЁё", "\xC0\xDF\xE0\xFF\xA8\xB8"},
        TEncodingCase{"InTheCodePage", u"€№—«»™’", "\x88\xB9\x97\xAB\xBB\x99\x92"},
        TEncodingCase{"LatinLettersLoseTheirMarks", u"Müller Ça é Łódź ǅ", "Muller Ca e Lodz ?"},
        TEncodingCase{"FractionsHaveNoBestFit", u"¼ ½ ¾", "? ? ?"},
        TEncodingCase{"LigaturesHaveNoBestFit", u"Æ œ ß", "? ? ?"},
        TEncodingCase{"FullwidthAscii", u"ＡＢＣ１２３！～", "ABC123!~"},
        TEncodingCase{"ArrowsAndBoxes", u"←→═║┼", "<>=\xA6+"},
        TEncodingCase{"NoEquivalent", u"中文 ok", "?? ok"},
        TEncodingCase{"SurrogatePairIsOneCharacter", u"a😀b", "a?b"},
        TEncodingCase{"LoneHighSurrogate", u"a\xD83D" u"b", "a?b"},
        TEncodingCase{"LoneLowSurrogate", u"a\xDE00" u"b", "a?b"},
        TEncodingCase{"HighSurrogateAtEnd", u"Я\xD83D", "\xDF?"},
        TEncodingCase{"EmbeddedNul", u"Я\0Я"s, "\xDF\0\xDF"s},
        TEncodingCase{"LongMixedText", std::u16string(5000, u'Ж') + u"中" + std::u16string(5000, u'ж'),
                      std::string(5000, '\xC6') + "?" + std::string(5000, '\xE6')}));

// A quotation mark whose best fit is the double quote would end a CSV field;
// the caller names what to write instead.
TEST(Windows1251Test, AMadeDoubleQuoteCanBeReplaced) {
    EXPECT_EQ(encodeWindows1251(u"\"＂‟"), "\"\"?");
    EXPECT_EQ(encodeWindows1251(u"\"＂‟", '\''), "\"'?");
}

}  // namespace
