/*
 * Runs buildMemberRecord on a list item and an info answer, both JSON text, and compares the
 * finished record with expected column texts or an expected failure. Two full answers serve as the
 * base, and most cases change one piece of them through with(), so a case shows the effect of that
 * piece alone. The parameterized test parses both texts, makes the link from the item's id and
 * then takes either the failure path or the field path. Two plain tests after it cover the texts
 * kept for the log and the column titles.
 */
#include "scraping/MemberRecord.h"

#include "platform/TFailure.h"
#include "register/RegisterApi.h"
#include "register/TJsonReader.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

namespace {

// The padding and the &quot; entities are deliberate: the name must come out as ООО 'Ромашка',
// trimmed, decoded and with single quotes. The cases cut pieces out of this text by exact match,
// so a change in spelling or spacing here has to be repeated in them.
const char* const kItem = R"({"id":101,"short_description":" ООО &quot;Ромашка&quot; ",)"
                          R"("member_status":{"title":"Является членом"},"inn":"7701234567",)"
                          R"("registry_registration_date_time_string":"2003-02-14 00:00:00"})";

// The eight values from index to room are joined with spaces into column 6, and locality also
// fills column 7 alone. The backslashes in director belong to the JSON, since a raw string leaves
// them in place. The director keeps its double quotes in the record, while the quotes of the SRO
// name become single ones.
const char* const kInfo = R"({"data":{"phones":"+7 (495) 123-45-67","index":"101000","country":"Россия",)"
                          R"("district":"Москва","locality":"г. Москва","street":"ул. Тверская","house":"д. 1",)"
                          R"("building":"стр. 2","room":"оф. 3","director":"Иванов \"Иван\" Иванович",)"
                          R"("sro":{"full_description":"Ассоциация &laquo;СРО&raquo;"}}})";

struct TRecordCase {
    const char* name;
    std::string item;
    std::string info;
    // Columns not listed here are not compared, so a case names just those its change touches.
    std::vector<std::pair<int, QString>> fields;  // column index from 0, expected text
    // When set, the record is expected not to be built and fields is ignored. Part of the message
    // is enough.
    std::optional<QString> failure;               // text the failure message must contain
};

// GoogleTest finds this by argument type, so it must stay in the namespace of TRecordCase. Without
// it a failed case would be printed as raw bytes.
void PrintTo(const TRecordCase& recordCase, std::ostream* out) { *out << recordCase.name; }

// Replaces the first occurrence of from in text; the fixtures differ from the
// full member above in one member each.
std::string with(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    // Without this check a replacement that matches nothing would hand back the full member, and
    // the case would test something other than its name says.
    if (at == std::string::npos)
        throw std::logic_error("fixture lacks " + from);
    return text.replace(at, from.size(), to);
}

class TMemberRecordTest : public testing::TestWithParam<TRecordCase> {};

TEST_P(TMemberRecordTest, BuildsTheRecordOrFails) {
    const TRecordCase& recordCase = GetParam();
    // Parsing stands outside the try below: the InfoNotJson case needs an HTML body to parse
    // without an exception, and the failure to come from buildMemberRecord.
    const TJsonDocument item = TJsonDocument::parseUtf8(recordCase.item);
    const TJsonDocument info = TJsonDocument::parseUtf8(recordCase.info);
    // The id is read as text whether the JSON holds the number 101 or the string "a-7".
    const QString link = memberPageAddress(registerBaseUrl(), item.root().string("id"));
    if (recordCase.failure) {
        try {
            buildMemberRecord(item.root(), info.root(), link);
            // FAIL() records the failure and returns, it does not throw, so the catch below cannot
            // swallow it. An exception of another type passes the catch and fails the test too.
            FAIL() << "no failure";
        } catch (const TFailure& failure) {
            EXPECT_TRUE(failure.message().contains(*recordCase.failure)) << failure.message().toStdString();
        }
        return;
    }
    const MemberRecord record = buildMemberRecord(item.root(), info.root(), link);
    // at() throws on an index outside the record instead of reading past it. The message counts
    // columns from 1.
    for (const auto& [column, expected] : recordCase.fields)
        EXPECT_EQ(record.fields.at(static_cast<std::size_t>(column)), expected) << "column " << column + 1;
}

// Absent and null differ: a missing member_status or sro is a failure, a null one leaves its
// column empty. A null phone or room becomes the word "null", but a missing room drops out of the
// address. An empty district leaves two spaces in the middle. The date is cut to ten characters
// before trimming: of ' "14" февраля 2003' the first ten, leading space included, leave '"14"
// февр'.
INSTANTIATE_TEST_SUITE_P(
    Members, TMemberRecordTest,
    testing::Values(
        TRecordCase{"FullMember",
                    kItem,
                    kInfo,
                    {{0, "ООО 'Ромашка'"},
                     {1, "Ассоциация 'СРО'"},
                     {2, "Является членом"},
                     {3, "7701234567"},
                     {4, "2003-02-14"},
                     {5, "+7 (495) 123-45-67"},
                     {6, "101000 Россия Москва г. Москва ул. Тверская д. 1 стр. 2 оф. 3"},
                     {7, "г. Москва"},
                     {8, "Иванов \"Иван\" Иванович"},
                     {9, "https://reestr.orvanta.ru/member/101"}},
                    std::nullopt},
        TRecordCase{"StatusNull",
                    with(kItem, R"({"title":"Является членом"})", "null"), kInfo, {{2, ""}}, std::nullopt},
        TRecordCase{"StatusNotObject",
                    with(kItem, R"({"title":"Является членом"})", R"("член")"), kInfo, {{2, ""}}, std::nullopt},
        TRecordCase{"StatusMissing",
                    with(kItem, R"("member_status":{"title":"Является членом"},)", ""),
                    kInfo,
                    {},
                    QStringLiteral("Нет поля member_status у организации 101")},
        TRecordCase{"SroMissing",
                    kItem,
                    with(kInfo, R"(,"sro":{"full_description":"Ассоциация &laquo;СРО&raquo;"})", ""),
                    {},
                    QStringLiteral("Нет данных о СРО в ответе по организации 101")},
        TRecordCase{"InfoWithoutData", kItem, R"({"error":"not found"})", {}, QStringLiteral("Нет данных о СРО")},
        TRecordCase{"InfoNotJson", kItem, "<html>Bad Gateway</html>", {}, QStringLiteral("Нет данных о СРО")},
        TRecordCase{"SroNull",
                    kItem,
                    with(kInfo, R"({"full_description":"Ассоциация &laquo;СРО&raquo;"})", "null"),
                    {{1, ""}, {7, "г. Москва"}},
                    std::nullopt},
        TRecordCase{"NullPhoneBuildingRoomDirector",
                    kItem,
                    with(with(with(with(kInfo, R"("+7 (495) 123-45-67")", "null"), R"("стр. 2")", "null"),
                              R"("оф. 3")", "null"),
                         R"("Иванов \"Иван\" Иванович")", "null"),
                    {{5, "null"}, {6, "101000 Россия Москва г. Москва ул. Тверская д. 1 null null"}, {8, "null"}},
                    std::nullopt},
        TRecordCase{"MissingBuildingAndRoom",
                    kItem,
                    with(kInfo, R"("building":"стр. 2","room":"оф. 3",)", ""),
                    {{6, "101000 Россия Москва г. Москва ул. Тверская д. 1"}},
                    std::nullopt},
        TRecordCase{"EmptyMiddlePart",
                    kItem,
                    with(kInfo, R"("district":"Москва")", R"("district":"")"),
                    {{6, "101000 Россия  г. Москва ул. Тверская д. 1 стр. 2 оф. 3"}},
                    std::nullopt},
        TRecordCase{"AllAddressPartsEmpty",
                    kItem,
                    R"({"data":{"index":"","country":"","district":"","locality":"","street":"","house":"",)"
                    R"("building":"","room":"","sro":{}}})",
                    {{6, ""}, {7, ""}, {5, ""}, {8, ""}, {1, ""}},
                    std::nullopt},
        TRecordCase{"AddressWithHtmlAndQuotes",
                    kItem,
                    with(kInfo, R"("street":"ул. Тверская")", R"("street":"ул.&nbsp;\"Новая\"<br>\r\n")"),
                    {{6, "101000 Россия Москва г. Москва ул. 'Новая'  д. 1 стр. 2 оф. 3"}},
                    std::nullopt},
        TRecordCase{"ShortDate",
                    with(kItem, "2003-02-14 00:00:00", "2003"), kInfo, {{4, "2003"}}, std::nullopt},
        TRecordCase{"DateWithQuote",
                    with(kItem, "2003-02-14 00:00:00", R"( \"14\" февраля 2003)"),
                    kInfo,
                    {{4, R"("14" февр)"}},
                    std::nullopt},
        TRecordCase{"DateMissing",
                    with(kItem, R"(,"registry_registration_date_time_string":"2003-02-14 00:00:00")", ""),
                    kInfo,
                    {{4, ""}},
                    std::nullopt},
        TRecordCase{"TextId",
                    with(kItem, R"("id":101)", R"("id":"a-7")"),
                    kInfo,
                    {{9, "https://reestr.orvanta.ru/member/a-7"}},
                    std::nullopt}));

TEST(MemberRecordTest, KeepsLogTextsBeforeQuoteReplacement) {
    const TJsonDocument item = TJsonDocument::parseUtf8(kItem);
    // The phone carries spaces, a tag and quotes at once: both results lose the spaces and the
    // tag, and only the column gets single quotes.
    const TJsonDocument info =
        TJsonDocument::parseUtf8(with(kInfo, R"("+7 (495) 123-45-67")", R"(" <b>\"8-800\"</b> ")"));
    const MemberRecord record = buildMemberRecord(item.root(), info.root(), "link");
    EXPECT_EQ(record.logShortName, "ООО \"Ромашка\"");
    EXPECT_EQ(record.logPhone, "\"8-800\"");
    EXPECT_EQ(record.fields[5], "'8-800'");
    EXPECT_EQ(record.fields[9], "link");
}

// The positions checked match the field indexes used in the cases above: 0 is the name, 4 the
// date, 6 the address and the last one the link. Moving a column means changing both.
TEST(MemberRecordTest, HasTheTenColumnTitles) {
    const auto& titles = MemberRecord::columnTitles();
    EXPECT_EQ(titles.front(), "Сокращенное наименование");
    EXPECT_EQ(titles[4], "Дата гос. регистрации");
    EXPECT_EQ(titles[6], "Адрес местонахождения юридического лица");
    EXPECT_EQ(titles.back(), "Ссылка");
}

}  // namespace
