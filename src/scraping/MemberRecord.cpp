/*
 * Builds a results row from two JSON answers. The list item gives five columns through
 * listFieldsOf(), which also works alone; buildMemberRecord() starts from that row and fills the
 * other five from the member info. Texts from the JSON are stripped of HTML and trimmed, and most
 * then have their double quotes replaced, while the link is stored as given.
 */
#include "scraping/MemberRecord.h"

#include "platform/TFailure.h"
#include "register/TJsonReader.h"
#include "scraping/TextCleaning.h"

#include <QStringList>

namespace {

// Characters kept from the front of the registration date and time: "2024-03-05 10:20" becomes
// "2024-03-05".
constexpr qsizetype kDateLength = 10;

// The address parts of the member info, in the order they are joined.
constexpr std::string_view kAddressParts[] = {"index", "country", "district", "locality",
                                              "street", "house", "building", "room"};

// Trimming follows the stripping, because a removed tag can leave spaces at the ends.
QString cleaned(const QString& text) { return ReplaceDoubleQuotes(Trim(StripHtml(text))); }

// The date and the director keep their double quotes; the results line
// doubles them, so they cannot end the field's enclosing quotes early.
QString cleanedKeepingQuotes(const QString& text) { return Trim(StripHtml(text)); }

}  // namespace

const std::array<QString, MemberRecord::FieldCount>& MemberRecord::columnTitles() { return ResultsColumns::titles(); }

TResultsRow listFieldsOf(const TJsonNode& listItem, const QString& link) {
    // A missing status object fails the whole item, whereas the other fields are read without such
    // a check.
    const TJsonNode memberStatus = listItem.at("member_status");
    if (!memberStatus.exists())
        throw TFailure(QStringLiteral("Нет поля member_status у организации %1").arg(listItem.string("id")));
    TResultsRow fields;
    fields[ResultsColumns::ShortName] = cleaned(listItem.string("short_description"));
    fields[ResultsColumns::Status] = cleaned(memberStatus.string("title"));
    fields[ResultsColumns::Inn] = cleaned(listItem.string("inn"));
    // The cut comes before the cleaning, so the ten characters are counted in the raw text; a
    // shorter text is kept whole.
    const QString date = listItem.string("registry_registration_date_time_string").left(kDateLength);
    fields[ResultsColumns::RegistrationDate] = cleanedKeepingQuotes(date);
    fields[ResultsColumns::Link] = link;
    return fields;
}

MemberRecord buildMemberRecord(const TJsonNode& listItem, const TJsonNode& memberInfo, const QString& link) {
    const QString memberId = listItem.string("id");
    MemberRecord record;
    // Runs before the member info is looked at, so an item without its status fails first.
    record.fields = listFieldsOf(listItem, link);
    const TJsonNode sro = memberInfo.at("data.sro");
    if (!sro.exists())
        throw TFailure(QStringLiteral("Нет данных о СРО в ответе по организации %1").arg(memberId));
    const TJsonNode details = memberInfo.at("data");

    // Each part keeps its place even when empty. The cleaning below runs once over the joined
    // text, so one trim takes off the spaces that empty parts leave at either end.
    QStringList addressParts;
    for (const std::string_view part : kAddressParts)
        addressParts.append(details.string(part));

    // Kept before the quote replacement because it is used twice: the log gets this text, the row
    // gets it with the quotes replaced.
    const QString phone = Trim(StripHtml(details.string("phones")));
    record.logShortName = Trim(StripHtml(listItem.string("short_description")));
    record.logPhone = phone;

    record.fields[ResultsColumns::Sro] = cleaned(sro.string("full_description"));
    record.fields[ResultsColumns::Phone] = ReplaceDoubleQuotes(phone);
    record.fields[ResultsColumns::Address] = cleaned(addressParts.join(QLatin1Char(' ')));
    // The same value is also one of the address parts, so it appears in both columns.
    record.fields[ResultsColumns::City] = cleaned(details.string("locality"));
    record.fields[ResultsColumns::Director] = cleanedKeepingQuotes(details.string("director"));
    return record;
}
