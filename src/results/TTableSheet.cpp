#include "results/TTableSheet.h"

#include "platform/TFailure.h"
#include "results/XlsxError.h"

#include <QDate>
#include <QRegularExpression>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// Excel's limit on the address inside a HYPERLINK formula.
constexpr qsizetype kMaxFormulaLinkLength = 255;

// Widths in characters: a column is as wide as its longest text, within these.
constexpr qsizetype kMinWidth = 6;
constexpr qsizetype kMaxWidth = 60;
// Room beside the text for the cell's margins; a filtered header also has its button.
constexpr qsizetype kTextMargin = 2;
constexpr qsizetype kFilterButton = 3;
constexpr qsizetype kDateLength = 10;
constexpr qsizetype kDateTimeLength = 19;

// libxlsxwriter's number for A4, the paper of a Russian office.
constexpr std::uint8_t kPaperA4 = 9;
// Excel's codes: centred, the page's number and the count of pages.
constexpr const char* kFooter = "&CСтраница &P из &N";

// Excel counts days from 1900; earlier dates are not dates to it.
constexpr int kFirstYear = 1900;

std::optional<QDate> dateOf(const QString& text) {
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression russian(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{4})$"));
    QDate date;
    if (const QRegularExpressionMatch match = iso.match(text); match.hasMatch()) {
        date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    } else if (const QRegularExpressionMatch match = russian.match(text); match.hasMatch()) {
        date = QDate(match.captured(3).toInt(), match.captured(2).toInt(), match.captured(1).toInt());
    }
    if (!date.isValid() || date.year() < kFirstYear)
        return std::nullopt;
    return date;
}

bool isWebAddress(const QString& text) {
    return text.startsWith(QStringLiteral("https://")) || text.startsWith(QStringLiteral("http://"));
}

// Readers take "_xHHHH_" in a cell's text for the character HHHH: that is how
// the format carries characters XML cannot. libxlsxwriter writes control
// characters so itself, but leaves such a sequence that is already in the
// text alone, so it would read back as another character.
const QRegularExpression& escapeLike() {
    static const QRegularExpression pattern(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    return pattern;
}

bool isXmlNonCharacter(QChar character) { return character.unicode() == 0xFFFE || character.unicode() == 0xFFFF; }

// The text as a cell holds it so that every reader reads it back: each
// underscore that begins "_xHHHH_" is itself escaped ("_x005F_"); U+FFFE and
// U+FFFF, which XML does not take and libxlsxwriter passes through, are
// escaped as the format allows.
QString cellText(const QString& text) {
    QString result = text;
    if (result.contains(QLatin1String("_x")))
        result.replace(escapeLike(), QStringLiteral("_x005F_"));
    for (qsizetype at = result.size() - 1; at >= 0; --at) {
        if (isXmlNonCharacter(result.at(at)))
            result.replace(at, 1, QStringLiteral("_x%1_").arg(QString::number(result.at(at).unicode(), 16).toUpper()));
    }
    return result;
}

// A formula's text and its cached value are written as they are: a control
// character there makes the whole workbook unreadable, and an escape-like
// sequence has no defined reading. Such an address is no address to click.
bool fitsFormula(const QString& address) {
    for (const QChar character : address) {
        if (character.unicode() < 0x20 || character.unicode() == 0x7F || isXmlNonCharacter(character))
            return false;
    }
    return !escapeLike().match(address).hasMatch();
}

}  // namespace

TTableSheet::TTableSheet(lxw_worksheet* sheet, QString path, QString name, std::vector<TTableColumn> columns,
                         TSheetLayout layout, TTableFormats formats)
    : m_sheet(sheet),
      m_path(std::move(path)),
      m_name(std::move(name)),
      m_columns(std::move(columns)),
      m_layout(layout),
      m_formats(formats),
      m_widths(m_columns.size(), kMinWidth) {
    setUpPrinting();
}

// Printed from Excel or LibreOffice as it is: a page as wide as the paper
// (the many columns of members lie across it), however many pages long.
void TTableSheet::setUpPrinting() {
    if (m_layout == TSheetLayout::Table)
        worksheet_set_landscape(m_sheet);
    worksheet_set_paper(m_sheet, kPaperA4);
    worksheet_fit_to_pages(m_sheet, 1, 0);
    check(worksheet_set_footer(m_sheet, kFooter), 0, 0);
}

void TTableSheet::startTable() {
    if (m_headerWritten)
        return;
    m_headerWritten = true;
    // The notes stand apart: a blank row between them and the header.
    m_headerRow = m_noteCount > 0 ? m_noteCount + 1 : 0;
    writeHeader();
}

void TTableSheet::writeHeader() {
    const qsizetype headerExtra = m_layout == TSheetLayout::Table ? kFilterButton : 0;
    for (int column = 0; column < static_cast<int>(m_columns.size()); ++column) {
        writeText(m_headerRow, column, m_columns[column].title, m_formats.header);
        fit(column, m_columns[column].title.size() + headerExtra);
    }
    const auto headerRow = static_cast<lxw_row_t>(m_headerRow);
    if (m_layout == TSheetLayout::Table)
        worksheet_freeze_panes(m_sheet, headerRow + 1, 0);
    check(worksheet_repeat_rows(m_sheet, headerRow, headerRow), m_headerRow, 0);
}

void TTableSheet::addNote(const QString& label, const QString& text) {
    if (m_headerWritten)
        throw TFailure(QStringLiteral("Не удалось записать таблицу %1: на листе «%2» пояснение после строк таблицы")
                           .arg(m_path, m_name));
    writeText(m_noteCount, 0, label, m_formats.header);
    // The text runs on over the empty cells beside it: a long path must not
    // widen the table's second column.
    if (!text.isEmpty()) {
        const QByteArray utf8 = text.toUtf8();
        check(worksheet_write_string(m_sheet, static_cast<lxw_row_t>(m_noteCount), 1, utf8.constData(), nullptr),
              m_noteCount, 1);
    }
    ++m_noteCount;
}

void TTableSheet::addRow(std::span<const QString> cells) {
    const int row = startRow(cells.size());
    for (int column = 0; column < static_cast<int>(cells.size()); ++column)
        writeCell(row, column, cells[column]);
    ++m_rowCount;
}

void TTableSheet::addValues(std::initializer_list<TCellValue> cells) {
    const int row = startRow(cells.size());
    int column = 0;
    for (const TCellValue& cell : cells)
        writeValue(row, column++, cell);
    ++m_rowCount;
}

// A row wider than the sheet would put cells under no header.
int TTableSheet::startRow(std::size_t cellCount) {
    if (cellCount > m_columns.size())
        throw TFailure(QStringLiteral("Не удалось записать таблицу %1: на листе «%2» %3 столбцов, а в строке %4")
                           .arg(m_path, m_name)
                           .arg(m_columns.size())
                           .arg(cellCount));
    startTable();
    return nextRow();
}

void TTableSheet::writeValue(int row, int column, const TCellValue& value) {
    const auto cellRow = static_cast<lxw_row_t>(row);
    const auto cellColumn = static_cast<lxw_col_t>(column);
    if (const auto* text = std::get_if<QString>(&value)) {
        if (!text->isEmpty())
            writeText(row, column, *text, nullptr);
    } else if (const auto* number = std::get_if<qint64>(&value)) {
        check(worksheet_write_number(m_sheet, cellRow, cellColumn, static_cast<double>(*number), nullptr), row,
              column);
        fit(column, QString::number(*number).size());
    } else if (const auto* time = std::get_if<QDateTime>(&value); time->isValid()) {
        const QDate date = time->date();
        const QTime clock = time->time();
        lxw_datetime cell{date.year(), date.month(), date.day(), clock.hour(), clock.minute(),
                          static_cast<double>(clock.second())};
        check(worksheet_write_datetime(m_sheet, cellRow, cellColumn, &cell, m_formats.dateTime), row, column);
        fit(column, kDateTimeLength);
    }
}

// A NUL would end the C string libxlsxwriter takes and silently cut the
// cell there; it stands for nothing a reader could show, so it is left out.
void TTableSheet::writeCell(int row, int column, const QString& given) {
    QString text = given;
    text.remove(QChar(u'\0'));
    if (text.isEmpty())
        return;
    switch (m_columns[column].kind) {
    case TCellKind::Text:
        writeText(row, column, text, nullptr);
        return;
    case TCellKind::Date:
        if (const std::optional<QDate> date = dateOf(text)) {
            lxw_datetime value{date->year(), date->month(), date->day(), 0, 0, 0.0};
            check(worksheet_write_datetime(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), &value,
                                           m_formats.date),
                  row, column);
            fit(column, kDateLength);
            return;
        }
        writeText(row, column, text, nullptr);
        return;
    case TCellKind::Link:
        writeLink(row, column, text);
        return;
    case TCellKind::Number:
        writeNumber(row, column, text);
        return;
    }
}

void TTableSheet::writeText(int row, int column, const QString& text, lxw_format* format) {
    const QByteArray utf8 = cellText(text).toUtf8();
    check(worksheet_write_string(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column), utf8.constData(),
                                 format),
          row, column);
    fit(column, text.size());
}

// Beyond 15 digits Excel rounds a number, so such a text stays a text.
void TTableSheet::writeNumber(int row, int column, const QString& text) {
    static const QRegularExpression whole(QStringLiteral("^-?\\d{1,15}$"));
    if (!whole.match(text).hasMatch()) {
        writeText(row, column, text, nullptr);
        return;
    }
    check(worksheet_write_number(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                 text.toDouble(), nullptr),
          row, column);
    fit(column, text.size());
}

// A link is a HYPERLINK formula that shows the address exactly as the text
// has it: it opens with a click like a hyperlink, and streams out with its
// row like any other cell. A hyperlink proper would keep a relationship in
// memory until the workbook closes (about 2 KB each in libxlsxwriter: 40 MB
// for 20,000 rows), and Excel takes at most 65,530 of them on a sheet.
void TTableSheet::writeLink(int row, int column, const QString& address) {
    if (!isWebAddress(address) || address.size() > kMaxFormulaLinkLength || !fitsFormula(address)) {
        writeText(row, column, address, nullptr);
        return;
    }
    QString quoted = address;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    const QByteArray formula = QStringLiteral("=HYPERLINK(\"%1\",\"%1\")").arg(quoted).toUtf8();
    check(worksheet_write_formula_str(m_sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                      formula.constData(), m_formats.link, address.toUtf8().constData()),
          row, column);
    fit(column, address.size());
}

void TTableSheet::check(int error, int row, int column) const {
    if (error == LXW_NO_ERROR)
        return;
    const QString reason = xlsxErrorText(error, m_path);
    throw TFailure(QStringLiteral("Не удалось записать таблицу %1: лист «%2», строка %3, столбец «%4»: %5")
                       .arg(m_path, m_name)
                       .arg(row + 1)
                       .arg(column < static_cast<int>(m_columns.size()) ? m_columns[column].title : QString(), reason));
}

void TTableSheet::fit(int column, qsizetype length) {
    m_widths[column] = std::max(m_widths[column], std::min(length + kTextMargin, kMaxWidth));
}

void TTableSheet::finish() {
    startTable();
    for (int column = 0; column < static_cast<int>(m_columns.size()); ++column) {
        const auto cellColumn = static_cast<lxw_col_t>(column);
        check(worksheet_set_column(m_sheet, cellColumn, cellColumn, static_cast<double>(m_widths[column]), nullptr), 0,
              column);
    }
    if (m_layout == TSheetLayout::Table && !m_columns.empty()) {
        const auto headerRow = static_cast<lxw_row_t>(m_headerRow);
        check(worksheet_autofilter(m_sheet, headerRow, 0, headerRow + static_cast<lxw_row_t>(m_rowCount),
                                   static_cast<lxw_col_t>(m_columns.size() - 1)),
              0, 0);
    }
}
