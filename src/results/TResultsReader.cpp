#include "results/TResultsReader.h"

#include "platform/TFailure.h"
#include "platform/Windows1251.h"
#include "results/FormulaGuard.h"
#include "results/ResultsLine.h"

#include <QByteArrayView>

#include <cstring>
#include <vector>

namespace {

// The fields of one line: each enclosed in double quotes, a double quote
// inside written twice, joined by ";". Nothing when the line is not of that
// form.
std::optional<std::vector<QByteArray>> splitFields(QByteArrayView line) {
    std::vector<QByteArray> fields;
    qsizetype position = 0;
    while (true) {
        if (position >= line.size() || line[position] != '"')
            return std::nullopt;
        ++position;
        // The text up to each quote goes in at once: a comparison of two
        // registers reads a few hundred thousand rows.
        QByteArray field;
        while (true) {
            const auto* quote = static_cast<const char*>(
                std::memchr(line.data() + position, '"', static_cast<std::size_t>(line.size() - position)));
            if (quote == nullptr)
                return std::nullopt;
            const qsizetype quoteAt = quote - line.data();
            field.append(line.data() + position, quoteAt - position);
            position = quoteAt + 1;
            if (position < line.size() && line[position] == '"') {
                field += '"';
                ++position;
                continue;
            }
            break;
        }
        fields.push_back(std::move(field));
        if (position == line.size())
            return fields;
        if (line[position] != ';')
            return std::nullopt;
        ++position;
    }
}

QString fromWindows1251(const QByteArray& bytes) {
    return QString::fromStdU16String(
        decodeWindows1251(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
}

// The row a line holds: exactly ten fields.
std::optional<TResultsRow> rowOf(QByteArrayView line) {
    const std::optional<std::vector<QByteArray>> fields = splitFields(line);
    if (!fields || fields->size() != ResultsColumns::Count)
        return std::nullopt;
    TResultsRow row;
    for (int column = 0; column < ResultsColumns::Count; ++column)
        row[column] = unguardFormula(fromWindows1251((*fields)[column]));
    return row;
}

}  // namespace

TResultsReader::TResultsReader(const QString& path) : m_path(path), m_file(path) {
    if (!m_file.open(QIODevice::ReadOnly))
        throw TFailure(QStringLiteral("Не удалось открыть файл результатов %1: %2").arg(path, m_file.errorString()));
    const std::optional<QByteArray> header = nextLine();
    if (!header || *header != resultsHeaderLineBytes())
        throw TFailure(QStringLiteral("Файл %1 не является файлом результатов этой программы").arg(path));
    m_lineNumber = 1;
}

std::optional<TResultsRow> TResultsReader::next() {
    while (true) {
        const qint64 position = m_file.pos();
        const std::optional<QByteArray> line = nextLine();
        if (!line)
            return std::nullopt;
        ++m_lineNumber;
        std::optional<TResultsRow> row = rowOf(*line);
        if (!row) {
            ++m_linesPassedOver;
            continue;
        }
        m_rowPosition = position;
        ++m_rowsRead;
        return row;
    }
}

std::optional<TResultsRow> TResultsReader::rowAt(qint64 position) {
    if (!m_file.seek(position))
        throw TFailure(QStringLiteral("Не удалось прочитать файл результатов %1: %2").arg(m_path, m_file.errorString()));
    const std::optional<QByteArray> line = nextLine();
    return line ? rowOf(*line) : std::nullopt;
}

// Lines end with CR LF; a lone LF belongs to the line (the program writes none
// inside a field, but a link is taken as the register gave it).
std::optional<QByteArray> TResultsReader::nextLine() {
    if (m_file.atEnd())
        return std::nullopt;
    QByteArray line;
    while (!m_file.atEnd()) {
        const QByteArray piece = m_file.readLine();
        if (piece.isEmpty()) {
            if (m_file.error() != QFileDevice::NoError)
                throw TFailure(
                    QStringLiteral("Не удалось прочитать файл результатов %1: %2").arg(m_path, m_file.errorString()));
            break;
        }
        line += piece;
        if (line.endsWith("\r\n")) {
            line.chop(2);
            return line;
        }
    }
    return line;
}
