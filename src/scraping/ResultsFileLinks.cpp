#include "scraping/ResultsFileLinks.h"

#include "platform/TFailure.h"
#include "platform/Windows1251.h"
#include "scraping/MemberRecord.h"
#include "scraping/TResultsFile.h"

#include <QByteArrayView>
#include <QFile>

#include <optional>
#include <vector>

namespace {

constexpr int kLinkField = MemberRecord::FieldCount - 1;

// Reads rows of fields each enclosed in double quotes (a double quote inside
// written twice), joined by ";", ended by CR LF.
class TRowReader {
public:
    explicit TRowReader(QByteArrayView bytes) : m_bytes(bytes) {}

    bool atEnd() const { return m_position >= m_bytes.size(); }

    // The next row's fields, or nothing when the row is not of that form (the
    // reader then stands at the start of the following line).
    std::optional<std::vector<QByteArray>> nextRow() {
        std::vector<QByteArray> fields;
        while (true) {
            std::optional<QByteArray> field = quotedField();
            if (!field) {
                skipLine();
                return std::nullopt;
            }
            fields.push_back(std::move(*field));
            if (take(';'))
                continue;
            if (takeLineEnd())
                return fields;
            skipLine();
            return std::nullopt;
        }
    }

private:
    std::optional<QByteArray> quotedField() {
        if (!take('"'))
            return std::nullopt;
        QByteArray field;
        while (m_position < m_bytes.size()) {
            // The program writes no line break inside a field: a field still
            // open at the line end was cut short, and the next row is whole.
            if (m_bytes.sliced(m_position).startsWith("\r\n"))
                return std::nullopt;
            const char byte = m_bytes[m_position++];
            if (byte != '"') {
                field += byte;
            } else if (take('"')) {
                field += '"';
            } else {
                return field;
            }
        }
        return std::nullopt;
    }

    bool take(char byte) {
        if (m_position < m_bytes.size() && m_bytes[m_position] == byte) {
            ++m_position;
            return true;
        }
        return false;
    }

    // The last row may lack its line end: the writer was ended between the two.
    bool takeLineEnd() {
        if (atEnd())
            return true;
        if (m_bytes.sliced(m_position).startsWith("\r\n")) {
            m_position += 2;
            return true;
        }
        return false;
    }

    void skipLine() {
        const qsizetype lineEnd = m_bytes.indexOf(QByteArrayView("\r\n"), m_position);
        m_position = lineEnd < 0 ? m_bytes.size() : lineEnd + 2;
    }

    QByteArrayView m_bytes;
    qsizetype m_position = 0;
};

}  // namespace

QStringList readResultsFileLinks(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TFailure(QStringLiteral("Не удалось открыть файл результатов %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TFailure(QStringLiteral("Не удалось прочитать файл результатов %1: %2").arg(path, file.errorString()));
    const QByteArray header = resultsHeaderBytes() + "\r\n";
    if (!bytes.startsWith(header))
        throw TFailure(QStringLiteral("Файл %1 не является файлом результатов этой программы").arg(path));

    QStringList links;
    TRowReader reader(QByteArrayView(bytes).sliced(header.size()));
    while (!reader.atEnd()) {
        const std::optional<std::vector<QByteArray>> row = reader.nextRow();
        if (!row || row->size() != MemberRecord::FieldCount)
            continue;
        const QByteArray& link = (*row)[kLinkField];
        links.append(QString::fromStdU16String(
            decodeWindows1251(std::string_view(link.constData(), static_cast<std::size_t>(link.size())))));
    }
    return links;
}
