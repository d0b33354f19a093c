/*
 * Checks how JSON text becomes a document and what its nodes then give as text, 32-bit integers,
 * counts and array elements. Tables of cases feed parameterized tests: the JSON of a case is
 * parsed, and what the root gives is compared with the expected values. Text that cannot be read
 * is reported as a root that does not exist, so the failing cases need no separate path through
 * the tests. Single tests cover what a table cannot show: moved documents, the nesting limit,
 * repeated names, time on large input and the cancel flag.
 */
#include "register/TJsonReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace {

// One row: a path asked of one JSON text, with all three answers expected together. A node can
// exist and still give 0 as an integer, as "4.5" in quotes does, so integer alone never tells
// whether the path was found.
struct TReadingCase {
    const char* json;
    // Member names joined by dots and followed through objects only: "a.b" finds nothing in
    // {"a":[{"b":1}]}, because an array is not entered by name.
    const char* path;
    bool exists;
    QString string;
    qint32 integer;
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages,
// which would otherwise show the struct as raw bytes.
void PrintTo(const TReadingCase& readingCase, std::ostream* out) {
    *out << readingCase.json << " @ " << readingCase.path;
}

class TJsonReadingTest : public testing::TestWithParam<TReadingCase> {};

// Unreadable JSON needs no branch here: its root does not exist, and a path asked of such a root
// leads nowhere, so the same three checks hold for "unreadable {" and for an empty text.
TEST_P(TJsonReadingTest, ReadsStringAndInteger) {
    const TReadingCase& readingCase = GetParam();
    const TJsonDocument document = TJsonDocument::parseUtf8(readingCase.json);
    const TJsonNode root = document.root();
    EXPECT_EQ(root.at(readingCase.path).exists(), readingCase.exists);
    EXPECT_EQ(root.string(readingCase.path), readingCase.string);
    EXPECT_EQ(root.integer(readingCase.path), readingCase.integer);
}

// A null QString, expected where a path leads nowhere. QString's comparison treats null and empty
// as equal, so it is the exists column that tells a missing member from one holding empty text.
const QString kNothing;

// Wrapping keeps the low 32 bits: 4294967341 is 2^32 + 45 and gives 45, and 1e10 less twice 2^32
// gives 1410065408. Values beyond 64 bits, such as 1e20, give 0 instead. The smallest qint32 is
// written as -2147483647 - 1 because 2147483648 does not fit an int literal.
INSTANTIATE_TEST_SUITE_P(
    Values, TJsonReadingTest,
    testing::Values(
        // Texts, and the integers read from them: an optional sign and digits only.
        TReadingCase{R"({"a":"text"})", "a", true, "text", 0},
        TReadingCase{R"({"a":"Ёжик \"в\" тумане"})", "a", true, "Ёжик \"в\" тумане", 0},
        TReadingCase{R"({"a":"\u00e9\ud83d\ude00"})", "a", true, QStringLiteral("é😀"), 0},
        TReadingCase{R"({"a":"45"})", "a", true, "45", 45},
        TReadingCase{R"({"a":"+45"})", "a", true, "+45", 45},
        TReadingCase{R"({"a":"-45"})", "a", true, "-45", -45},
        TReadingCase{R"({"a":" 45"})", "a", true, " 45", 0},
        TReadingCase{R"({"a":"45 "})", "a", true, "45 ", 0},
        TReadingCase{R"({"a":"4.5"})", "a", true, "4.5", 0},
        TReadingCase{R"({"a":"12abc"})", "a", true, "12abc", 0},
        TReadingCase{R"({"a":"-"})", "a", true, "-", 0},
        TReadingCase{R"({"a":""})", "a", true, "", 0},
        TReadingCase{R"({"a":"4294967341"})", "a", true, "4294967341", 45},
        TReadingCase{R"({"a":"99999999999999999999"})", "a", true, "99999999999999999999", 0},
        // Whole numbers: decimal text, integers wrapped to 32 bits.
        TReadingCase{R"({"a":12345})", "a", true, "12345", 12345},
        TReadingCase{R"({"a":-7})", "a", true, "-7", -7},
        TReadingCase{R"({"a":2147483648})", "a", true, "2147483648", -2147483647 - 1},
        TReadingCase{R"({"a":4294967296})", "a", true, "4294967296", 0},
        TReadingCase{R"({"a":9007199254740993})", "a", true, "9007199254740993", 1},
        TReadingCase{R"({"a":-9223372036854775808})", "a", true, "-9223372036854775808", 0},
        TReadingCase{R"({"a":18446744073709551615})", "a", true, "18446744073709551615", -1},
        // Fractions: up to 15 significant digits, rounded half to even.
        TReadingCase{R"({"a":2.5})", "a", true, "2.5", 2},
        TReadingCase{R"({"a":3.5})", "a", true, "3.5", 4},
        TReadingCase{R"({"a":-2.5})", "a", true, "-2.5", -2},
        TReadingCase{R"({"a":-3.5})", "a", true, "-3.5", -4},
        TReadingCase{R"({"a":2.6})", "a", true, "2.6", 3},
        TReadingCase{R"({"a":-0.4})", "a", true, "-0.4", 0},
        TReadingCase{R"({"a":0.1})", "a", true, "0.1", 0},
        TReadingCase{R"({"a":0.3333333333333333})", "a", true, "0.333333333333333", 0},
        TReadingCase{R"({"a":0.6666666666666666})", "a", true, "0.666666666666667", 1},
        TReadingCase{R"({"a":1.0})", "a", true, "1", 1},
        TReadingCase{R"({"a":1e3})", "a", true, "1000", 1000},
        TReadingCase{R"({"a":1e10})", "a", true, "10000000000", 1410065408},
        TReadingCase{R"({"a":123456789012345.0})", "a", true, "123456789012345", -2045911175},
        TReadingCase{R"({"a":1e15})", "a", true, "1E15", -1530494976},
        TReadingCase{R"({"a":1e20})", "a", true, "1E20", 0},
        TReadingCase{R"({"a":-1.5e20})", "a", true, "-1.5E20", 0},
        TReadingCase{R"({"a":1.23456789012345678e17})", "a", true, "1.23456789012346E17", -1506741424},
        TReadingCase{R"({"a":0.0001})", "a", true, "0.0001", 0},
        TReadingCase{R"({"a":0.00001})", "a", true, "1E-5", 0},
        TReadingCase{R"({"a":1.5e-7})", "a", true, "1.5E-7", 0},
        TReadingCase{R"({"a":-0.0})", "a", true, "0", 0},
        // Literals, containers, null.
        TReadingCase{R"({"a":true})", "a", true, "true", 1},
        TReadingCase{R"({"a":false})", "a", true, "false", 0},
        TReadingCase{R"({"a":null})", "a", true, "null", 0},
        TReadingCase{R"({"a":{"z":1,"b":[1,"x",null]}})", "a", true, R"({"z":1,"b":[1,"x",null]})", 0},
        TReadingCase{R"({"a":[]})", "a", true, "[]", 0},
        TReadingCase{R"({"a":1,"a":2})", "a", true, "2", 2},
        // Paths that lead nowhere.
        TReadingCase{R"({"b":1})", "a", false, kNothing, 0},
        TReadingCase{R"({"a":null})", "a.b", false, kNothing, 0},
        TReadingCase{R"({"a":"x"})", "a.b", false, kNothing, 0},
        TReadingCase{R"({"a":[{"b":1}]})", "a.b", false, kNothing, 0},
        TReadingCase{R"({"a":{"b":{"c":"deep"}}})", "a.b.c", true, "deep", 0},
        TReadingCase{R"({"a":{"b":{"c":"deep"}}})", "a.c", false, kNothing, 0},
        TReadingCase{R"([{"a":1}])", "a", false, kNothing, 0},
        TReadingCase{"\"text\"", "a", false, kNothing, 0},
        TReadingCase{"unreadable {", "a", false, kNothing, 0},
        TReadingCase{"", "a", false, kNothing, 0}));

// One text and what its root must be. Where hasValue is false, rootText is empty and memberA is 0,
// so a failed read must leave no partial value behind.
struct TParseCase {
    std::string text;
    bool hasValue;
    QString rootText;
    // The root's member "a" as an integer; 0 also where the root is no object, as for "[1,2]
    // tail".
    qint32 memberA;
};

// Prints at most 60 bytes. Starting at position 0 is valid for an empty text too, so substr does
// not throw for any row.
void PrintTo(const TParseCase& parseCase, std::ostream* out) { *out << parseCase.text.substr(0, 60); }

class TJsonParseTest : public testing::TestWithParam<TParseCase> {};

// Reading stops at the end of the first complete value: {"a":1}{"a":2} gives 1 for "a". A value
// that begins but does not end gives nothing at all, so {"a":1 without its brace has no root
// although its member is complete.
TEST_P(TJsonParseTest, ReadsTheValueTheTextBeginsWith) {
    const TParseCase& parseCase = GetParam();
    const TJsonDocument document = TJsonDocument::parseUtf8(parseCase.text);
    EXPECT_EQ(document.root().exists(), parseCase.hasValue);
    EXPECT_EQ(document.root().asString(), parseCase.rootText);
    EXPECT_EQ(document.root().integer("a"), parseCase.memberA);
}

// White space and a UTF-8 byte order mark before the value are skipped. "42abc" still yields 42,
// but "-abc" has no digit after its sign and 1e400 exceeds the range of a double, so both are
// unreadable rather than bare words. The byte FF never occurs in UTF-8. In these literals the
// character after a \x escape must not be a hex digit, or the compiler would take it into the
// escape.
INSTANTIATE_TEST_SUITE_P(
    Texts, TJsonParseTest,
    testing::Values(TParseCase{R"({"a":1} trailing garbage)", true, R"({"a":1})", 1},
                    TParseCase{R"({"a":1}{"a":2})", true, R"({"a":1})", 1},
                    TParseCase{" \r\n\t{\"a\":1}", true, R"({"a":1})", 1},
                    TParseCase{"\xEF\xBB\xBF{\"a\":3}", true, R"({"a":3})", 3},
                    TParseCase{"[1,2] tail", true, "[1,2]", 0},
                    TParseCase{"42abc", true, "42", 0},
                    TParseCase{"\"quoted\" rest", true, "quoted", 0},
                    TParseCase{"null", true, "null", 0},
                    TParseCase{"true story", true, "true", 0},
                    // Bare words: the text up to white space or JSON punctuation.
                    TParseCase{"hello world", true, "hello", 0},
                    TParseCase{"  nothing here", true, "nothing", 0},
                    TParseCase{"<html><body>502 Bad Gateway</body></html>", true, "<html><body>502", 0},
                    TParseCase{"Ошибка:{", true, "Ошибка", 0},
                    // Nothing readable.
                    TParseCase{"", false, "", 0},
                    TParseCase{" \r\n", false, "", 0},
                    TParseCase{R"({"a":)", false, "", 0},
                    TParseCase{R"({"a":1)", false, "", 0},
                    TParseCase{"[1,2", false, "", 0},
                    TParseCase{"\"unterminated", false, "", 0},
                    TParseCase{"-abc", false, "", 0},
                    TParseCase{"1e400", false, "", 0},
                    TParseCase{"} {\"a\":1}", false, "", 0},
                    TParseCase{"\"bad \xFF byte\"", false, "", 0}));

// The letters take two bytes in UTF-8 and the euro sign three, so a conversion that went through a
// narrower encoding or counted characters as bytes would show here.
TEST(TJsonReaderTest, ConvertsQStringTextToUtf8) {
    const TJsonDocument document = TJsonDocument::parse(QStringLiteral(R"({"name":"ООО «Ёлка» €"})"));
    EXPECT_EQ(document.root().string("name"), QStringLiteral("ООО «Ёлка» €"));
}

TEST(TJsonReaderTest, ReadsArraysByIndex) {
    const TJsonDocument document =
        TJsonDocument::parseUtf8(R"({"data":{"countPages":3,"data":[{"id":101},{"id":"x"}],"object":{"0":1}}})");
    // The path ends at the array itself; from there on elements are reached by index, and names
    // are asked of each element.
    const TJsonNode items = document.root().at("data.data");
    // ASSERT ends the test at once, since the checks of single elements mean nothing unless there
    // are exactly two.
    ASSERT_TRUE(items.isArray());
    ASSERT_EQ(items.length(), 2);
    EXPECT_EQ(items.element(0).string("id"), "101");
    EXPECT_EQ(items.element(1).string("id"), "x");
    // An index past the end or below zero gives a node that does not exist, so a caller may probe
    // without checking the length first.
    EXPECT_FALSE(items.element(2).exists());
    EXPECT_FALSE(items.element(-1).exists());

    // An object, a number, a missing member and a default-made node all answer like an array
    // without elements. The object has a member named "0", which must not pass for element 0.
    for (const TJsonNode notArray : {document.root().at("data.object"), document.root().at("data.countPages"),
                                     document.root().at("missing"), TJsonNode()}) {
        EXPECT_FALSE(notArray.isArray());
        EXPECT_EQ(notArray.length(), 0);
        EXPECT_FALSE(notArray.element(0).exists());
    }
}

// The node is taken before the move and read after it, so a node must not depend on the address of
// the TJsonDocument object it came from.
TEST(TJsonReaderTest, NodesStayValidWhenTheDocumentMoves) {
    TJsonDocument document = TJsonDocument::parseUtf8(R"({"data":{"sro":{"full_description":"Ассоциация"}}})");
    const TJsonNode sro = document.root().at("data.sro");
    TJsonDocument moved = std::move(document);
    EXPECT_EQ(sro.string("full_description"), "Ассоциация");
    EXPECT_EQ(moved.root().string("data.sro.full_description"), "Ассоциация");
    // A document made without text behaves like an unreadable one: its root can be asked for but
    // does not exist.
    EXPECT_FALSE(TJsonDocument().root().exists());
}

// Repeats open, then puts inner once, then repeats close: two levels of {"a": around 7 closed by }
// give {"a":{"a":7}}. With 0 levels only inner is left.
std::string nested(int levels, const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    // Reserving once avoids repeated copying of the long texts. levels must not be negative, as
    // the cast would turn it into an enormous size.
    text.reserve(static_cast<std::size_t>(levels) * (open.size() + close.size()) + inner.size());
    for (int i = 0; i < levels; ++i)
        text += open;
    text += inner;
    for (int i = 0; i < levels; ++i)
        text += close;
    return text;
}

TEST(TJsonReaderTest, DeepNestingIsUnreadableWithoutExhaustingTheStack) {
    // Arrays and objects, closed and left open, because a reader that descends by recursion could
    // run out of stack before it ever sees a missing bracket. The last text is one level above the
    // deepest accepted one and so pins the limit exactly.
    for (const std::string& text :
         {std::string(100000, '['), nested(100000, "[", "", "]"), nested(100000, "{\"a\":", "1", "}"),
          nested(100000, "{\"a\":", "", ""), nested(1001, "[", "", "]")}) {
        const TJsonDocument document = TJsonDocument::parseUtf8(text);
        // Only the first 20 bytes and the length go into the message; a whole text would flood the
        // output.
        EXPECT_FALSE(document.root().exists()) << text.substr(0, 20) << "... of " << text.size();
    }
    // The deepest accepted nesting is still read, written back and destroyed.
    const TJsonDocument deepest = TJsonDocument::parseUtf8(nested(1000, "{\"a\":", "7", "}"));
    ASSERT_TRUE(deepest.root().exists());
    // Each level is written as five characters before its value and one brace after it, and the
    // innermost 7 adds one more.
    EXPECT_EQ(deepest.root().asString().size(), 1000 * 6 + 1);
    // Builds the path "a.a. ... .a": 999 times "a." and a last "a" make 1000 names, one for each
    // level.
    EXPECT_EQ(deepest.root().integer(nested(999, "a.", "a", "")), 7);
}

}  // namespace

// Objects large enough to be looked up through an index keep the rules of
// small ones: the first place of a repeated name, its last value.
TEST(TJsonReaderTest, RepeatedNamesInALargeObjectKeepTheirFirstPlace) {
    // Forty members m0 to m39 come first, each followed by a comma that the closing piece of text
    // relies on.
    std::string text = "{";
    for (int member = 0; member < 40; ++member)
        text += "\"m" + std::to_string(member) + "\":" + std::to_string(member) + ",";
    // m3 and m39 come a second time, with a value of another type, and m40 is new after them. So
    // both replacing an indexed member and adding one after a replacement are covered.
    text += R"("m3":"again","m39":{"x":1},"m40":40})";
    const TJsonDocument document = TJsonDocument::parseUtf8(text);
    EXPECT_EQ(document.root().string("m3"), "again");
    EXPECT_EQ(document.root().integer("m39.x"), 1);
    EXPECT_EQ(document.root().integer("m40"), 40);
    const QString asText = document.root().asString();
    // The text must show m3 between m2 and m4 with its new value; had the repeat been appended,
    // the old place would be empty or hold 3.
    EXPECT_TRUE(asText.startsWith(R"({"m0":0,"m1":1,"m2":2,"m3":"again","m4":4,)")) << asText.left(60).toStdString();
    EXPECT_TRUE(asText.endsWith(R"("m38":38,"m39":{"x":1},"m40":40})")) << asText.right(60).toStdString();
}

namespace {

// The names "k0", "k1", ... with their numbers: all in one object, or each in
// an object of its own, which needs no search among names.
std::string namesInOneObject(int count) {
    std::string text = "{";
    for (int name = 0; name < count; ++name)
        text += "\"k" + std::to_string(name) + "\":" + std::to_string(name) + ",";
    // "data" comes last and takes up the comma left by the loop. For a count of 1 the text is
    // {"k0":0,"data":{"countPages":3}}.
    return text + R"("data":{"countPages":3}})";
}

std::string namesInObjectsOfTheirOwn(int count) {
    std::string text = R"({"data":{"countPages":3},"list":[)";
    for (int name = 0; name < count; ++name)
        text += "{\"k" + std::to_string(name) + "\":" + std::to_string(name) + "},";
    // The empty object takes up the last comma, so the list has count + 1 elements.
    return text + "{}]}";
}

// The steady clock is not moved by changes to the system time. The result goes into the caller's
// document, so it can be checked after the clock has stopped.
std::chrono::steady_clock::duration timedRead(const std::string& text, TJsonDocument& document) {
    const auto start = std::chrono::steady_clock::now();
    document = TJsonDocument::parseUtf8(text);
    return std::chrono::steady_clock::now() - start;
}

}  // namespace

// A hostile answer with a huge number of members in one object must cost time
// in proportion to its size: with a search per name, 200,000 members took
// minutes. Measured against the same names spread over objects of their own,
// which read in linear time and fill memory alike: one object takes one to
// four times as long (its index of names), a search per name hundreds of times.
TEST(TJsonReaderTest, AnObjectWithVeryManyMembersIsReadInLinearTime) {
    constexpr int kNames = 50000;
    // Both texts are built before any timing, so the cost of making them is not measured.
    const std::string oneObject = namesInOneObject(kNames);
    const std::string objectsOfTheirOwn = namesInObjectsOfTheirOwn(kNames);
    // Taken in turns, the best of up to three each, so that a pause of the
    // machine counts for neither; once within the bound there is no need to
    // read again.
    auto inOneObject = std::chrono::steady_clock::duration::max();
    // Starting from the largest duration lets the first measured time win in std::min.
    auto spread = std::chrono::steady_clock::duration::max();
    bool withinBound = false;
    for (int attempt = 0; attempt < 3 && !withinBound; ++attempt) {
        TJsonDocument document;
        spread = std::min(spread, timedRead(objectsOfTheirOwn, document));
        EXPECT_EQ(document.root().at("list").length(), kNames + 1);
        inOneObject = std::min(inOneObject, timedRead(oneObject, document));
        EXPECT_EQ(document.root().integer("data.countPages"), 3);
        EXPECT_EQ(document.root().integer("k" + std::to_string(kNames - 1)), kNames - 1);
        // The factor 10 lies well above the expected one to four and far below the hundreds of a
        // search per name. Both durations have been measured by now; ten times the starting
        // maximum would overflow.
        withinBound = inOneObject < 10 * spread;
    }
    EXPECT_TRUE(withinBound) << std::chrono::duration<double, std::milli>(inOneObject).count()
                                        << " ms in one object, "
                                        << std::chrono::duration<double, std::milli>(spread).count()
                                        << " ms in objects of their own";
}

// A stop given while a large answer is read ends the read: what was read so
// far is no document, so nothing of a cut answer is taken for the register's.
TEST(TJsonReaderTest, ACancelFlagThatIsSetEndsTheRead) {
    // One value of each shape, down to two digits: even the shortest read has to look at the flag
    // at least once.
    for (const char* json : {R"({"data":{"count":"2"}})", "[1,2,3]", R"("text")", "12", "true"}) {
        SCOPED_TRACE(json);
        // The flag is passed by address and is const here, so reading can observe it but not reset
        // it. Parsing with a flag that is not set must work as it does without one.
        const std::atomic<bool> notSet{false};
        EXPECT_TRUE(TJsonDocument::parseUtf8(json, &notSet).root().exists());
        const std::atomic<bool> set{true};
        EXPECT_FALSE(TJsonDocument::parseUtf8(json, &set).root().exists());
        EXPECT_FALSE(TJsonDocument::parse(QString::fromUtf8(json), &set).root().exists());
    }
}

namespace {

// The strict reading of a count: what is not plainly a whole number of 0 or
// more gives nothing, rather than 0, a rounding or a wrapped value.
struct TCountCase {
    const char* json;
    // std::nullopt means that there is no count, which keeps {"a":0} apart from a missing "a";
    // integer() gives 0 for both.
    std::optional<std::int64_t> count;
};

void PrintTo(const TCountCase& countCase, std::ostream* out) { *out << countCase.json; }

class TJsonCountTest : public testing::TestWithParam<TCountCase> {};

// Two optionals are equal when both are empty or both hold the same number, so one comparison
// covers refused and accepted rows.
TEST_P(TJsonCountTest, ReadsOnlyPlainWholeNumbers) {
    const TJsonDocument document = TJsonDocument::parseUtf8(GetParam().json);
    EXPECT_EQ(document.root().at("a").asCount(), GetParam().count);
}

// 4294967297 is 2^32 + 1 and would come out as 1 if it were cut to 32 bits. INT64_MAX is accepted
// and the number one above it refused. Text is held to digits alone: "+3" is refused here, while
// integer() accepts "+45".
INSTANTIATE_TEST_SUITE_P(
    Values, TJsonCountTest,
    testing::Values(TCountCase{R"({"a":3})", 3}, TCountCase{R"({"a":3.0})", 3}, TCountCase{R"({"a":"3"})", 3},
                    TCountCase{R"({"a":0})", 0}, TCountCase{R"({"a":9223372036854775807})", INT64_MAX},
                    TCountCase{R"({"a":4294967297})", 4294967297}, TCountCase{R"({"a":-3})", std::nullopt},
                    TCountCase{R"({"a":-0.0})", 0}, TCountCase{R"({"a":3.5})", std::nullopt},
                    TCountCase{R"({"a":1e300})", std::nullopt},
                    TCountCase{R"({"a":9223372036854775808})", std::nullopt},
                    TCountCase{R"({"a":"три"})", std::nullopt}, TCountCase{R"({"a":"-3"})", std::nullopt},
                    TCountCase{R"({"a":"+3"})", std::nullopt}, TCountCase{R"({"a":" 3"})", std::nullopt},
                    TCountCase{R"({"a":"99999999999999999999"})", std::nullopt},
                    TCountCase{R"({"a":true})", std::nullopt}, TCountCase{R"({"a":null})", std::nullopt},
                    TCountCase{R"({"a":[3]})", std::nullopt}, TCountCase{R"({"b":3})", std::nullopt}));

}  // namespace

// The reader keeps the last of two values of one name; a caller that cannot
// afford to lose the first asks whether it happened, for names outside arrays.
TEST(TJsonReaderTest, TellsWhichNamesCameTwice) {
    const TJsonDocument document = TJsonDocument::parseUtf8(
        R"({"data":{"count":45,"data":[{"id":1,"id":2}],"count":46},"data":{"count":0,"sro":{"id":1,"id":2}}})");
    EXPECT_TRUE(document.repeatsName("data"));
    // "count" comes twice inside the first "data", which the second "data" then replaces. The
    // repetition must still be reported although none of those values can be read any more.
    EXPECT_TRUE(document.repeatsName("data.count"));
    EXPECT_TRUE(document.repeatsName("data.sro.id"));
    // This name comes once, in the first "data" only; the repeated "id" inside its array does not
    // count for the array's own name.
    EXPECT_FALSE(document.repeatsName("data.data"));
    EXPECT_FALSE(document.repeatsName("id")) << "names inside arrays are not followed";
    EXPECT_FALSE(document.repeatsName("data.data.id"));
    EXPECT_EQ(document.root().integer("data.count"), 0) << "the last value wins";

    // The same name at two depths is no repetition, since the paths "data" and "data.data" differ.
    EXPECT_FALSE(TJsonDocument::parseUtf8(R"({"data":{"count":45,"data":[]}})").repeatsName("data"));
    // The root is itself an array, so the names in its elements are not followed either.
    EXPECT_FALSE(TJsonDocument::parseUtf8(R"([{"data":1,"data":2}])").repeatsName("data"));
}
