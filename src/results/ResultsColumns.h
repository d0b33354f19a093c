#pragma once

#include <QString>
#include <array>

// The columns of a results file, in order.
namespace ResultsColumns {
inline constexpr int Count = 10;
inline constexpr int RegistrationDate = 4;
inline constexpr int Link = 9;

// The header's titles.
const std::array<QString, Count>& titles();
}  // namespace ResultsColumns

// One row of a results file: its ten texts, in the order of the columns.
using TResultsRow = std::array<QString, ResultsColumns::Count>;
