#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A run that continues a collection: the earlier results files, whose links
// it passes over as skip.txt's results files are passed over, and the lists
// the collection already read whole, which it passes over like skip.txt's
// addresses. So it asks only what is missing: the lists not read to the end
// and the members whose rows are missing.
struct TContinuation {
    // Names in the program folder, oldest first.
    QStringList earlierFiles;
    QStringList listsDone;
    // What the collection holds, for the question and the log.
    QString description;

    // The newest collection in the folder over the same addresses (the same
    // set of trimmed lines, in any order), when it is not complete. Throws
    // TFailure when its results files cannot be read.
    static std::optional<TContinuation> offeredFor(const QString& folder, const QStringList& addressLines);
};
