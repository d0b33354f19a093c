#include "scraping/TextCleaning.h"

#include <gtest/gtest.h>

namespace {

struct TCleaningCase {
    QString input;
    QString stripped;  // StripHtml alone
    QString cleaned;   // StripHtml, Trim, ReplaceDoubleQuotes
};

void PrintTo(const TCleaningCase& cleaningCase, std::ostream* out) { *out << cleaningCase.input.toStdString(); }

class TTextCleaningTest : public testing::TestWithParam<TCleaningCase> {};

TEST_P(TTextCleaningTest, StripsTrimsAndReplacesQuotes) {
    const TCleaningCase& cleaningCase = GetParam();
    EXPECT_EQ(StripHtml(cleaningCase.input), cleaningCase.stripped);
    EXPECT_EQ(ReplaceDoubleQuotes(Trim(StripHtml(cleaningCase.input))), cleaningCase.cleaned);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TTextCleaningTest,
    testing::Values(
        TCleaningCase{"", "", ""},
        TCleaningCase{"ООО Ромашка", "ООО Ромашка", "ООО Ромашка"},
        // "&amp;" goes first, so an encoded "&lt;" becomes a real "<" and opens a tag.
        TCleaningCase{"a &amp;lt;b&amp;gt; c", "a  c", "a  c"},
        TCleaningCase{"word &lt; b &gt; third", "word  third", "word  third"},
        TCleaningCase{"&amp;amp;", "&amp;", "&amp;"},
        // A "<" with no ">" after it takes the rest of the text away.
        TCleaningCase{"word <span class", "word ", "word"},
        TCleaningCase{"a > b", "a > b", "a > b"},
        TCleaningCase{"<<b>>x", ">x", ">x"},
        TCleaningCase{"<b>bold</b> and <i>italic</i>", "bold and italic", "bold and italic"},
        // Only "<br>" exactly leaves a blank; other line-break tags are just tags.
        TCleaningCase{"a<br>b", "a b", "a b"},
        TCleaningCase{"a<BR>b", "ab", "ab"},
        TCleaningCase{"a<br/>b", "ab", "ab"},
        TCleaningCase{"a<br />b", "ab", "ab"},
        TCleaningCase{"line one\r\nline two", "line oneline two", "line oneline two"},
        TCleaningCase{"tab\there", "tabhere", "tabhere"},
        TCleaningCase{"it&#039;s", "it's", "it's"},
        TCleaningCase{"&#034;x&#034; &#39; &#x27;", "&#034;x&#034; &#39; &#x27;", "&#034;x&#034; &#39; &#x27;"},
        TCleaningCase{"&nbsp;x&nbsp;", " x ", "x"},
        TCleaningCase{"&laquo;Ёлка&raquo; &quot;Сосна&quot;", "\"Ёлка\" \"Сосна\"", "'Ёлка' 'Сосна'"},
        TCleaningCase{"&bull;&mdash;&ndash;&times;", "---x", "---x"},
        TCleaningCase{"&AMP; &Nbsp;", "&AMP; &Nbsp;", "&AMP; &Nbsp;"},
        // Trim takes every code up to 32 from the ends only; a no-break space stays.
        TCleaningCase{QStringLiteral("\x01\x1F  a  b \x7F"), QStringLiteral("\x01\x1F  a  b \x7F"),
                      QStringLiteral("a  b \x7F")},
        TCleaningCase{QStringLiteral("\u00A0x\u00A0"), QStringLiteral("\u00A0x\u00A0"),
                      QStringLiteral("\u00A0x\u00A0")},
        TCleaningCase{"   ", "   ", ""},
        TCleaningCase{"say \"hi\"", "say \"hi\"", "say 'hi'"}));

}  // namespace
