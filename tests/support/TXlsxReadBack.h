#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// An .xlsx read back by a reader that is not ours: openpyxl under the
// system's Python (/usr/bin/python3, where Debian's python3-openpyxl lives).
class TXlsxReadBack {
public:
    // Empty problem() when the file was read.
    static TXlsxReadBack read(const QString& path);

    const QString& problem() const { return m_problem; }
    bool isValid() const { return m_problem.isEmpty(); }

    // The sheets in order: {name, freeze, filter, widths: {letter: width},
    // rows: [[{value, type, formula, format, link, bold}]]}.
    const QJsonArray& sheets() const { return m_sheets; }
    QJsonObject sheet(const QString& name) const;
    // A cell by 0-based row and column; an empty object past the sheet's end.
    static QJsonObject cell(const QJsonObject& sheet, int row, int column);
    // Each data row (after the header) as the texts of one column, or of two
    // joined by "|", sorted: what a sheet of members holds, in any order.
    static QStringList columnTexts(const QJsonObject& sheet, int column, int second = -1);
    // Each row as its cells' texts joined by "|", empty cells at the end left out.
    static QStringList rowTexts(const QJsonObject& sheet);
    // An empty cell, or none at all (openpyxl leaves out trailing empty rows).
    static bool isEmpty(const QJsonObject& cell);
    // Whether the strings sit in a shared table (the workbook was not written
    // in constant-memory mode, which writes them into the cells).
    bool hasSharedStrings() const { return m_sharedStrings; }

private:
    QString m_problem;
    QJsonArray m_sheets;
    bool m_sharedStrings = false;
};
