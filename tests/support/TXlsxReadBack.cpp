/*
 * Runs a Python script on a workbook and keeps the JSON it prints, so tests can query sheets, rows
 * and cells. read() fills the object or sets its problem text; sheet() then picks a sheet, and the
 * static helpers work on that object alone. Missing JSON values turn into empty ones along the
 * way, so lookups need no bounds checks.
 */
#include "support/TXlsxReadBack.h"

#include <QJsonDocument>
#include <QProcess>

TXlsxReadBack TXlsxReadBack::read(const QString& path) {
    TXlsxReadBack result;
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ORVANTA_XLSX_READER), path});
    // Waits up to 300000 ms, five minutes. A failed start also ends here, and the exit code counts
    // only after a normal exit. On a timeout the QProcess destructor kills the script.
    if (!python.waitForFinished(300000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        result.m_problem = QStringLiteral("openpyxl could not read %1: %2 %3")
                               .arg(path, python.errorString(), QString::fromUtf8(python.readAllStandardError()));
        return result;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(python.readAllStandardOutput(), &error);
    if (document.isNull()) {
        result.m_problem = QStringLiteral("unreadable JSON from read_xlsx.py: ") + error.errorString();
        return result;
    }
    result.m_sheets = document.object().value(QStringLiteral("sheets")).toArray();
    result.m_sharedStrings = document.object().value(QStringLiteral("sharedStrings")).toBool();
    return result;
}

// Returns the first sheet with exactly this name, or an empty object, which the helpers below
// treat as a sheet without rows.
QJsonObject TXlsxReadBack::sheet(const QString& name) const {
    for (const QJsonValue& sheet : m_sheets) {
        if (sheet.toObject().value(QStringLiteral("name")).toString() == name)
            return sheet.toObject();
    }
    return {};
}

// A cell holding an empty string does not count as empty here, although its text is empty too.
bool TXlsxReadBack::isEmpty(const QJsonObject& cell) {
    const QJsonValue value = cell.value(QStringLiteral("value"));
    return value.isNull() || value.isUndefined();
}

// QJsonArray::at gives an undefined value when out of range, and that converts to an empty array
// or object at each step.
QJsonObject TXlsxReadBack::cell(const QJsonObject& sheet, int row, int column) {
    return sheet.value(QStringLiteral("rows")).toArray().at(row).toArray().at(column).toObject();
}

namespace {

QString textOf(const QJsonObject& cell) { return cell.value(QStringLiteral("value")).toVariant().toString(); }

}  // namespace

QStringList TXlsxReadBack::columnTexts(const QJsonObject& sheet, int column, int second) {
    QStringList found;
    const qsizetype rows = sheet.value(QStringLiteral("rows")).toArray().size();
    // Row 0 is the header. Duplicate lines are kept, so a comparison also notices a repeated
    // member.
    for (int row = 1; row < rows; ++row) {
        QString line = textOf(cell(sheet, row, column));
        if (second >= 0)
            line += QLatin1Char('|') + textOf(cell(sheet, row, second));
        found.append(line);
    }
    found.sort();
    return found;
}

QStringList TXlsxReadBack::rowTexts(const QJsonObject& sheet) {
    QStringList lines;
    for (const QJsonValue& row : sheet.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray())
            cells.append(textOf(cell.toObject()));
        // Only trailing blanks go, so inner ones keep their column: "a", "", "c", "" becomes
        // "a||c". A blank row still adds an empty line, keeping line and row indexes equal.
        while (!cells.isEmpty() && cells.constLast().isEmpty())
            cells.removeLast();
        lines.append(cells.join(QLatin1Char('|')));
    }
    return lines;
}
