// A results file may have passed through other tools before it is read: its
// line ends changed, two files joined, a row cut short. Whatever rows the
// reader takes from it, the writer must put them down so that they read back
// the same, with nothing passed over: the writer escapes exactly what the
// reader unescapes.
#include "platform/TFailure.h"
#include "results/ResultsLine.h"
#include "results/TResultsReader.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

const QTemporaryDir& folder() {
    static const QTemporaryDir made;
    return made;
}

QString fileWith(const QString& name, const QByteArray& bytes) {
    const QString path = folder().path() + QLatin1Char('/') + name;
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    require(file.write(bytes) == bytes.size());
    return path;
}

struct TRead {
    std::vector<TResultsRow> rows;
    int passedOver = 0;
};

TRead readAll(const QString& path) {
    TRead read;
    try {
        TResultsReader reader(path);
        while (std::optional<TResultsRow> row = reader.next()) {
            // Going back to a row finds the same row, and next() goes on as before.
            require(reader.rowAt(reader.rowPosition()) == row);
            read.rows.push_back(std::move(*row));
        }
        require(reader.rowsRead() == static_cast<int>(read.rows.size()));
        read.passedOver = reader.linesPassedOver();
    } catch (const TFailure&) {
        std::abort();
    }
    return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray header = resultsHeaderLineBytes() + "\r\n";
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TRead first = readAll(fileWith(QStringLiteral("input.csv"), header + body));

    QByteArray written = header;
    for (const TResultsRow& row : first.rows)
        written += resultsLineBytes(row) + "\r\n";
    const TRead second = readAll(fileWith(QStringLiteral("written.csv"), written));
    require(second.rows == first.rows);
    require(second.passedOver == 0);
    return 0;
}
