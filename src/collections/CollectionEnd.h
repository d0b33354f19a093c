#pragma once

#include <QString>
#include <optional>

// The comparison a run makes when it finishes a collection: with the newest
// earlier finished collection over the same addresses, into
// changes-<old>-<new>.xlsx beside the results file, each collection named by
// its last results file. The run's record must already say it ended.
// Returns the log line («Изменения с прошлого сбора: …», or «Ошибка: » and
// the reason), nothing when there is nothing to compare. Never throws.
std::optional<QString> compareWithPreviousCollection(const QString& resultsPath);
