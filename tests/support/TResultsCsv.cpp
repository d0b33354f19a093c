/*
 * Checks a results file byte by byte and keeps its fields only as far as the format holds. read()
 * loads the file for parse(), which cuts it into lines and has quotedFields() split each one. The
 * first fault sets the problem text, which makes isValid() false and stops the parsing; the lines
 * before it remain in lines().
 */
#include "support/TResultsCsv.h"

#include "scraping/MemberRecord.h"

#include <QFile>

namespace {

// Splits one line (without its line end) into its fields; empty on any break
// of the quoting.
QList<QByteArray> quotedFields(const QByteArray& line, QString& problem) {
    QList<QByteArray> fields;
    qsizetype position = 0;
    while (position < line.size()) {
        if (line[position] != '"') {
            problem = QStringLiteral("a field does not start with a double quote at %1").arg(position);
            return {};
        }
        ++position;
        QByteArray field;
        for (;;) {
            if (position >= line.size()) {
                problem = QStringLiteral("a field is not closed");
                return {};
            }
            // The doubled quote must be tested before the closing one. In """" the first quote
            // opens, the next two give one quote character and the last closes.
            if (line[position] == '"' && position + 1 < line.size() && line[position + 1] == '"') {
                field += '"';
                position += 2;
            } else if (line[position] == '"') {
                ++position;
                break;
            } else {
                field += line[position++];
            }
        }
        fields.append(field);
        if (position < line.size()) {
            // The second condition refuses a separator at the very end: in "a"; the ";" stands at
            // 3 and the size is 4. Otherwise the loop would end there and accept the line.
            if (line[position] != ';' || position + 1 == line.size()) {
                problem = QStringLiteral("no \";\" between two fields at %1").arg(position);
                return {};
            }
            ++position;
        }
    }
    return fields;
}

}  // namespace

TResultsCsv TResultsCsv::read(const QString& path, TLastLine lastLine) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        TResultsCsv unreadable;
        unreadable.m_problem = QStringLiteral("cannot read ") + path;
        return unreadable;
    }
    return parse(file.readAll(), lastLine);
}

TResultsCsv TResultsCsv::parse(const QByteArray& bytes, TLastLine lastLine) {
    TResultsCsv csv;
    qsizetype start = 0;
    while (start < bytes.size() && csv.isValid()) {
        qsizetype end = bytes.indexOf("\r\n", start);
        // No CR LF remains, so the rest of the bytes is the last line.
        const bool lastWithoutLineEnd = end < 0;
        if (lastWithoutLineEnd) {
            if (lastLine == TLastLine::Complete) {
                csv.m_problem = QStringLiteral("line %1 has no CR LF").arg(csv.m_lines.size() + 1);
                break;
            }
            end = bytes.size();
        }
        const QByteArray line = bytes.mid(start, end - start);
        if (line.contains('\r') || line.contains('\n')) {
            csv.m_problem = QStringLiteral("line %1 holds a bare CR or LF").arg(csv.m_lines.size() + 1);
            break;
        }
        const QList<QByteArray> fields = quotedFields(line, csv.m_problem);
        // The count is checked only when the quoting held, so that "has 0 fields" does not replace
        // the real problem. An empty line passes quotedFields() without a problem and is caught
        // here.
        if (csv.isValid() && fields.size() != MemberRecord::FieldCount) {
            csv.m_problem = QStringLiteral("line %1 has %2 fields").arg(csv.m_lines.size() + 1).arg(fields.size());
        }
        if (!csv.isValid()) {
            csv.m_problem += QStringLiteral(": ") + QString::fromLatin1(line.left(200));
            break;
        }
        csv.m_lines.append(fields);
        // The 2 skips CR LF: a line of 50 bytes from 0 ends at 50 and the next starts at 52.
        start = lastWithoutLineEnd ? bytes.size() : end + 2;
    }
    // Reached with no lines and no problem only when the input is empty.
    if (csv.isValid() && csv.m_lines.isEmpty())
        csv.m_problem = QStringLiteral("no header");
    return csv;
}

int TResultsCsv::rowsWithLink(const QString& link) const {
    int count = 0;
    // Index 0 is the header. The lines kept have passed the field count in parse(), so last() has
    // a field to return.
    for (qsizetype index = 1; index < m_lines.size(); ++index)
        count += m_lines[index].last() == link.toLatin1() ? 1 : 0;
    return count;
}
