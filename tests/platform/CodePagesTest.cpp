/*
 * Pins the conversion between UTF-16 and the default 8-bit code page on platforms where that is
 * UTF-8. Valid text must survive both directions, and malformed input must give substitute
 * characters instead of an error.
 */
#include "platform/CodePages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

#ifndef _WIN32
// On Linux the default 8-bit code page is UTF-8.
TEST(DefaultCodePageTest, IsUtf8OnLinux) {
    const std::u16string text = u"urls: https://reestr.orvanta.ru/sro/78 Ёлка € 😀";
    const std::string utf8 = "urls: https://reestr.orvanta.ru/sro/78 "
                             "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xE2\x82\xAC \xF0\x9F\x98\x80";
    EXPECT_EQ(encodeDefaultCodePage(text), utf8);
    EXPECT_EQ(decodeDefaultCodePage(utf8), text);
    // Each unpaired surrogate becomes one "?". The literal is split because "b" is a hex digit and
    // would otherwise join the escape before it.
    EXPECT_EQ(encodeDefaultCodePage(u"a\xD83D" u"b\xDE00"), "a?b?");
    // The s suffix keeps the length, so the text does not end at the NUL.
    EXPECT_EQ(decodeDefaultCodePage("a\0b"s), u"a\0b"s);
}

// In these cases each bad byte gives its own U+FFFD: the three bytes of an encoded surrogate give
// three, not one for the sequence.
TEST(DefaultCodePageTest, DecodesInvalidUtf8AsReplacementCharacters) {
    EXPECT_EQ(decodeDefaultCodePage("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(decodeDefaultCodePage("\xC0\xAF"), u"\uFFFD\uFFFD");          // overlong "/"
    EXPECT_EQ(decodeDefaultCodePage("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
    EXPECT_EQ(decodeDefaultCodePage("\xD0"), u"\uFFFD");                      // cut short
    EXPECT_EQ(decodeDefaultCodePage("\xF4\x90\x80\x80"), u"\uFFFD\uFFFD\uFFFD\uFFFD");  // past U+10FFFF
}
#endif

}  // namespace
