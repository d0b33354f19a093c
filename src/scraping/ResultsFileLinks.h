#pragma once

#include <QString>
#include <QStringList>

// The "Ссылка" column of a results file this program wrote: the tenth field
// of every row after the header, in order. A row that does not hold ten
// fields (one cut short by a full disk) is passed over. Throws TFailure when
// the file cannot be read or its header is not this program's.
QStringList readResultsFileLinks(const QString& path);
