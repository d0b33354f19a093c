#include "results/TResultsReader.h"

#include "platform/TFailure.h"
#include "platform/Windows1251.h"
#include "results/FormulaGuard.h"
#include "results/ResultsLine.h"

#include <QByteArrayView>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Read in pieces this large; what the lines before the cursor took is given
// back once it is as large.
constexpr qsizetype kReadPiece = 64 * 1024;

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

QString fieldText(const QByteArray& field) { return fromWindows1251(unguardFormula(field)); }

}  // namespace

// The row a line holds: exactly the file's number of fields.
std::optional<TResultsRow> TResultsReader::rowOf(QByteArrayView line) {
    const std::optional<std::vector<QByteArray>> fields = splitFields(line);
    TResultsRow row;
    if (m_kind == TResultsKind::Collection) {
        if (!fields || fields->size() != ResultsColumns::Count)
            return std::nullopt;
        for (int column = 0; column < ResultsColumns::Count; ++column)
            row[column] = fieldText((*fields)[column]);
        return row;
    }
    if (!fields || fields->size() != CheckColumns::Count)
        return std::nullopt;
    for (int column = 0; column < CheckColumns::List; ++column)
        row[CheckColumns::FromResults[column]] = fieldText((*fields)[column]);
    m_list = fieldText((*fields)[CheckColumns::List]);
    return row;
}

TResultsReader::TResultsReader(const QString& path) : m_path(path), m_file(path) {
    // The reader keeps its own buffer: it goes back to rows it has passed.
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        // The system's own words for a missing file are English; a file named in skip.txt is often gone.
        if (!QFileInfo::exists(path))
            throw TFailure(QStringLiteral("Файл %1 не найден").arg(path));
        throw TFailure(QStringLiteral("Не удалось открыть файл результатов %1: %2").arg(path, m_file.errorString()));
    }
    const std::optional<TLine> header = nextLine();
    if (header && header->text == resultsHeaderLineBytes(TResultsKind::Check))
        m_kind = TResultsKind::Check;
    else if (!header || header->text != resultsHeaderLineBytes(TResultsKind::Collection))
        throw TFailure(QStringLiteral("Файл %1 не является файлом результатов этой программы").arg(path));
    m_header = header->text;
    m_lineNumber = 1;
    m_cursorLine += header->lineBreaks;
}

std::optional<TResultsRow> TResultsReader::next() {
    while (true) {
        const qint64 position = m_bufferStart + m_cursor;
        const int line = m_cursorLine;
        const std::optional<TLine> text = nextLine();
        if (!text)
            return std::nullopt;
        m_cursorLine += text->lineBreaks;
        if (text->wellFormed && text->text == m_header)
            continue;
        std::optional<TResultsRow> row = text->wellFormed ? rowOf(text->text) : std::nullopt;
        if (!row) {
            ++m_linesPassedOver;
            continue;
        }
        m_rowPosition = position;
        m_lineNumber = line;
        ++m_rowsRead;
        return row;
    }
}

std::optional<TResultsRow> TResultsReader::rowAt(qint64 position) {
    if (position >= m_bufferStart && position <= m_bufferStart + m_buffer.size()) {
        m_cursor = static_cast<qsizetype>(position - m_bufferStart);
    } else {
        if (!m_file.seek(position))
            failToRead();
        m_buffer.clear();
        m_bufferStart = position;
        m_cursor = 0;
        m_fileEnded = false;
    }
    const std::optional<TLine> line = nextLine();
    return line && line->wellFormed ? rowOf(line->text) : std::nullopt;
}

bool TResultsReader::hasByte(qsizetype index) {
    while (index >= m_buffer.size()) {
        if (m_fileEnded)
            return false;
        const qsizetype filled = m_buffer.size();
        m_buffer.resize(filled + kReadPiece);
        const qint64 read = m_file.read(m_buffer.data() + filled, kReadPiece);
        if (read < 0)
            failToRead();
        m_buffer.resize(filled + static_cast<qsizetype>(read));
        if (read == 0)
            m_fileEnded = true;
    }
    return true;
}

// A row's form is followed byte by byte: a field opens with a quote, a quote
// inside it is doubled, a closing quote is followed by ";", a line end or the
// file's end. Inside a field every byte belongs to it, line breaks included.
// A line that leaves that form reaches to the next line feed, so a row cut
// short costs only itself, never the rows after it.
std::optional<TResultsReader::TLine> TResultsReader::nextLine() {
    if (m_cursor >= kReadPiece) {
        m_buffer.remove(0, m_cursor);
        m_bufferStart += m_cursor;
        m_cursor = 0;
    }
    const qsizetype start = m_cursor;
    if (!hasByte(start))
        return std::nullopt;

    const auto finish = [&](qsizetype textEnd, qsizetype next, bool wellFormed) {
        TLine line;
        line.text = m_buffer.sliced(start, textEnd - start);
        line.wellFormed = wellFormed;
        line.lineBreaks = static_cast<int>(std::count(m_buffer.cbegin() + start, m_buffer.cbegin() + next, '\n'));
        m_cursor = next;
        return line;
    };
    const auto passOver = [&] {
        qsizetype end = start;
        while (hasByte(end) && m_buffer.at(end) != '\n')
            ++end;
        const bool lineFeed = hasByte(end);
        qsizetype textEnd = end;
        if (lineFeed && textEnd > start && m_buffer.at(textEnd - 1) == '\r')
            --textEnd;
        return finish(textEnd, lineFeed ? end + 1 : end, false);
    };

    qsizetype at = start;
    while (true) {
        // A field's opening quote.
        if (!hasByte(at) || m_buffer.at(at) != '"')
            return passOver();
        ++at;
        // Its text, up to a quote that is not doubled.
        while (true) {
            if (!hasByte(at))
                return passOver();
            const auto* quote = static_cast<const char*>(
                std::memchr(m_buffer.constData() + at, '"', static_cast<std::size_t>(m_buffer.size() - at)));
            if (quote == nullptr) {
                at = m_buffer.size();
                continue;
            }
            at = quote - m_buffer.constData() + 1;
            if (hasByte(at) && m_buffer.at(at) == '"') {
                ++at;
                continue;
            }
            break;
        }
        // What follows the field.
        if (!hasByte(at))
            return finish(at, at, true);
        const char after = m_buffer.at(at);
        if (after == ';') {
            ++at;
            continue;
        }
        if (after == '\n')
            return finish(at, at + 1, true);
        if (after == '\r') {
            if (!hasByte(at + 1))
                return finish(at, at + 1, true);
            if (m_buffer.at(at + 1) == '\n')
                return finish(at, at + 2, true);
        }
        return passOver();
    }
}

void TResultsReader::failToRead() const {
    throw TFailure(QStringLiteral("Не удалось прочитать файл результатов %1: %2").arg(m_path, m_file.errorString()));
}
