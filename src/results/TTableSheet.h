#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <span>
#include <variant>
#include <vector>

struct lxw_format;
struct lxw_worksheet;

// What a column's cells hold in the table. Every text stays a text cell: a
// spreadsheet never turns it into a number or runs it as a formula.
enum class TCellKind {
    Text,
    // A date cell shown as ДД.ММ.ГГГГ when the text is a date (ГГГГ-ММ-ДД or
    // ДД.ММ.ГГГГ), else the text.
    Date,
    // A link that opens with a click when the text is a web address, else the text.
    Link,
    // A number cell when the text is a whole number, so it adds up; else the text.
    Number,
};

struct TTableColumn {
    QString title;
    TCellKind kind = TCellKind::Text;
};

enum class TSheetLayout {
    // Bold header that stays in view, a filter over every column.
    Table,
    // Bold header, nothing more: a few lines to read.
    List,
};

// A cell that brings its own kind, whatever its column's: a sheet of labels
// and values holds a count, a time and a text in one column.
using TCellValue = std::variant<QString, qint64, QDateTime>;

// The formats a workbook makes once for all its sheets.
struct TTableFormats {
    lxw_format* header = nullptr;
    lxw_format* date = nullptr;
    lxw_format* link = nullptr;
    lxw_format* dateTime = nullptr;
};

// One sheet of a TTableWorkbook: notes, if any, a header row of column titles,
// then rows added in order. Column widths follow the longest text, up to a
// cap. Printed, a sheet is as wide as the page, its header on every page and
// the page numbers at the foot.
class TTableSheet {
public:
    // path: the workbook's file, for the failures' messages.
    TTableSheet(lxw_worksheet* sheet, QString path, QString name, std::vector<TTableColumn> columns,
                TSheetLayout layout, TTableFormats formats);
    TTableSheet(const TTableSheet&) = delete;
    TTableSheet& operator=(const TTableSheet&) = delete;

    // One row, a text per column; fewer texts leave the last cells empty.
    // Throws TFailure.
    void addRow(std::span<const QString> cells);
    void addRow(const QStringList& cells) { addRow(std::span<const QString>(cells.constData(), cells.size())); }
    // A row of cells of their own kinds. Throws TFailure.
    void addValues(std::initializer_list<TCellValue> cells);

    // A line above the header, a label and its text, apart from the table
    // below it: what the whole sheet is about. Only before the first row.
    // Throws TFailure.
    void addNote(const QString& label, const QString& text);

    // Rows added, the header not counted.
    int rowCount() const { return m_rowCount; }
    const QString& name() const { return m_name; }

    // Widths and the filter, once every row is in. Called by the workbook.
    void finish();

private:
    void setUpPrinting();
    void writeHeader();
    // The header once, before the first row; notes come before it.
    void startTable();
    // The index of the row a new row of cellCount cells goes to, once the
    // header is written. Throws TFailure for a row wider than the sheet.
    int startRow(std::size_t cellCount);
    int nextRow() const { return m_headerRow + 1 + m_rowCount; }
    void writeValue(int row, int column, const TCellValue& value);
    void writeCell(int row, int column, const QString& text);
    void writeText(int row, int column, const QString& text, lxw_format* format);
    void writeLink(int row, int column, const QString& address);
    void writeNumber(int row, int column, const QString& text);
    void check(int error, int row, int column) const;
    void fit(int column, qsizetype length);

    lxw_worksheet* m_sheet;
    QString m_path;
    QString m_name;
    std::vector<TTableColumn> m_columns;
    TSheetLayout m_layout;
    TTableFormats m_formats;
    std::vector<qsizetype> m_widths;
    int m_rowCount = 0;
    int m_noteCount = 0;
    int m_headerRow = 0;
    bool m_headerWritten = false;
};
