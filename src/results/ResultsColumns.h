#pragma once

#include <QString>
#include <array>

// The columns of a results file, in order.
namespace ResultsColumns {
inline constexpr int Count = 10;
inline constexpr int ShortName = 0;
inline constexpr int Sro = 1;
inline constexpr int Status = 2;
inline constexpr int Inn = 3;
inline constexpr int RegistrationDate = 4;
inline constexpr int Phone = 5;
inline constexpr int Address = 6;
inline constexpr int City = 7;
inline constexpr int Director = 8;
inline constexpr int Link = 9;

// The header's titles.
const std::array<QString, Count>& titles();
}  // namespace ResultsColumns

// One row of a results file: its ten texts, in the order of the columns.
using TResultsRow = std::array<QString, ResultsColumns::Count>;

// The columns of a status check's file: what a member list page gives of each
// member, and the address of the list that brought it.
namespace CheckColumns {
inline constexpr int Count = 6;
inline constexpr int ShortName = 0;
inline constexpr int Status = 1;
inline constexpr int Inn = 2;
inline constexpr int RegistrationDate = 3;
inline constexpr int Link = 4;
inline constexpr int List = 5;

// The results column each check column before List holds: the one mapping
// the check file's writer and its reader share.
inline constexpr std::array<int, List> FromResults{ResultsColumns::ShortName, ResultsColumns::Status,
                                                    ResultsColumns::Inn, ResultsColumns::RegistrationDate,
                                                    ResultsColumns::Link};

const std::array<QString, Count>& titles();
}  // namespace CheckColumns

// One line of a check file: what the member's results row holds of the
// check's columns, and the list that brought it.
std::array<QString, CheckColumns::Count> checkRowOf(const TResultsRow& row, const QString& list);

// What a results file holds: a collection's rows (data<N>.csv) or a status
// check's list fields (check<N>.csv). Both have the same line form.
enum class TResultsKind { Collection, Check };
