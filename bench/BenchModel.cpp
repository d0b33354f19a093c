/*
 * Builds the members the benchmarks run over and the list of requests a run over them makes. Both
 * sides count members from zero and derive the id as the list's first id plus that number, so the
 * requests ask for exactly the members that addToRegister put into the fake register. The sequence
 * is made in advance, which lets a bare client send the same traffic without the run's own work.
 */
#include "BenchModel.h"

#include "register/RegisterApi.h"
#include "support/TFakeRegister.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kPageSize = TFakeRegister::kMemberPageSize;

std::string text(const QString& value) { return value.toStdString(); }

// The number alone decides the varying texts, so a list is the same each time it is built. Number
// 1234 gives the phone ending 555-12-34, house 35 and the ИНН 7800001234.
TFakeMember benchMember(long long id, int number) {
    TFakeMember member;
    member.id = id;
    member.shortDescription = text(QStringLiteral("ООО &quot;СТРОЙМОНТАЖ-%1&quot;").arg(number));
    member.statusTitle = "Является членом";
    member.inn = std::to_string(7800000000LL + number);
    member.registrationDate = "2011-03-15 00:00:00";
    member.phones = text(QStringLiteral("+7 (812) 555-%1-%2").arg(number / 100 % 100, 2, 10, QLatin1Char('0'))
                             .arg(number % 100, 2, 10, QLatin1Char('0')));
    member.index = "190000";
    member.country = "Российская Федерация";
    member.district = "г. Санкт-Петербург";
    member.locality = "Санкт-Петербург";
    member.street = "ул. Строителей";
    member.house = text(QStringLiteral("д. %1").arg(number % 200 + 1));
    member.building = "корп. 2";
    member.room = "оф. 305";
    member.director = "Иванов Иван Иванович";
    return member;
}

}  // namespace

QString TBenchList::pageAddress(const QString& baseUrl) const {
    return sroMemberListPageAddress(baseUrl, QString::number(sroId));
}

void addToRegister(TFakeRegister& fakeRegister, const TBenchList& list) {
    fakeRegister.addSro(TFakeSro{
        list.sroId, "Саморегулируемая организация Ассоциация «Объединение строителей Санкт-Петербурга»"});
    for (int number = 0; number < list.memberCount; ++number)
        fakeRegister.addMember(list.sroId, benchMember(list.firstMemberId + number, number));
}

std::vector<TBareRequest> runRequestSequence(const QString& baseUrl, const TBenchList& list) {
    const std::string json(RegisterHeaders::ContentTypeJson);
    // The client keeps the charset of the first member info request for
    // every later request, the list requests included.
    const std::string jsonUtf8 = json + "; charset=UTF-8";
    const std::string listAddress = text(rewriteMemberListAddress(list.pageAddress(baseUrl), baseUrl));
    const QByteArray infoBody = memberInfoRequestBody();

    std::vector<TBareRequest> requests;
    // Rounds up, so a last page that is only partly full still gets its request. With 20 members a
    // page, 41 members make 3 pages, the last with one member; an empty list makes no request at
    // all.
    const int pageCount = (list.memberCount + kPageSize - 1) / kPageSize;
    for (int page = 1; page <= pageCount; ++page) {
        requests.push_back({listAddress, listRequestBody(page, TListPageSize::Members).toStdString(),
                            page == 1 ? json : jsonUtf8});
        const int first = (page - 1) * kPageSize;
        for (int number = first; number < std::min(first + kPageSize, list.memberCount); ++number) {
            // The address names the member by id alone, without its SRO, so lists that share a
            // register need id ranges that do not overlap.
            const QString address = memberInfoAddress(baseUrl, QString::number(list.firstMemberId + number));
            requests.push_back({text(address), infoBody.toStdString(), jsonUtf8});
        }
    }
    return requests;
}
