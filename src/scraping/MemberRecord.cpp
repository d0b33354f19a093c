#include "scraping/MemberRecord.h"

#include "platform/TFailure.h"
#include "register/TJsonReader.h"
#include "scraping/TextCleaning.h"

#include <QStringList>

namespace {

constexpr qsizetype kDateLength = 10;

// The address parts of the member info, in the order they are joined.
constexpr std::string_view kAddressParts[] = {"index", "country", "district", "locality",
                                              "street", "house", "building", "room"};

QString cleaned(const QString& text) { return ReplaceDoubleQuotes(Trim(StripHtml(text))); }

// The date and the director keep their double quotes; the results line
// doubles them, so they cannot end the field's enclosing quotes early.
QString cleanedKeepingQuotes(const QString& text) { return Trim(StripHtml(text)); }

}  // namespace

const std::array<QString, MemberRecord::FieldCount>& MemberRecord::columnTitles() { return ResultsColumns::titles(); }

MemberRecord buildMemberRecord(const TJsonNode& listItem, const TJsonNode& memberInfo, const QString& link) {
    const QString memberId = listItem.string("id");
    const TJsonNode memberStatus = listItem.at("member_status");
    if (!memberStatus.exists())
        throw TFailure(QStringLiteral("Нет поля member_status у организации %1").arg(memberId));
    const TJsonNode sro = memberInfo.at("data.sro");
    if (!sro.exists())
        throw TFailure(QStringLiteral("Нет данных о СРО в ответе по организации %1").arg(memberId));
    const TJsonNode details = memberInfo.at("data");

    QStringList addressParts;
    for (const std::string_view part : kAddressParts)
        addressParts.append(details.string(part));

    MemberRecord record;
    const QString shortName = Trim(StripHtml(listItem.string("short_description")));
    const QString phone = Trim(StripHtml(details.string("phones")));
    record.logShortName = shortName;
    record.logPhone = phone;

    record.fields[0] = ReplaceDoubleQuotes(shortName);
    record.fields[1] = cleaned(sro.string("full_description"));
    record.fields[2] = cleaned(memberStatus.string("title"));
    record.fields[3] = cleaned(listItem.string("inn"));
    const QString date = listItem.string("registry_registration_date_time_string").left(kDateLength);
    record.fields[4] = cleanedKeepingQuotes(date);
    record.fields[5] = ReplaceDoubleQuotes(phone);
    record.fields[6] = cleaned(addressParts.join(QLatin1Char(' ')));
    record.fields[7] = cleaned(details.string("locality"));
    record.fields[8] = cleanedKeepingQuotes(details.string("director"));
    record.fields[9] = link;
    return record;
}
