#pragma once

#include "results/TTableSheet.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

struct lxw_workbook;

// An .xlsx workbook, written in libxlsxwriter's constant-memory mode: each
// row goes to a temporary file beside the workbook as soon as the next one
// starts, so memory stays flat however many rows there are. Rows of a sheet
// are added in order; sheets appear in the order they were added.
class TTableWorkbook {
public:
    // Nothing reaches the file before close(). Throws TFailure.
    explicit TTableWorkbook(const QString& path);
    // Without close(), the workbook is dropped and no file is written.
    ~TTableWorkbook();
    TTableWorkbook(const TTableWorkbook&) = delete;
    TTableWorkbook& operator=(const TTableWorkbook&) = delete;

    // The sheet stays owned by the workbook. Throws TFailure (a name Excel
    // does not take: longer than 31 characters, one of []:*?/\, used twice).
    TTableSheet& addSheet(const QString& name, std::vector<TTableColumn> columns,
                          TSheetLayout layout = TSheetLayout::Table);

    // Writes the file. Throws TFailure, and then leaves no file behind: a
    // half-written table must not pass for the results.
    void close();

    const QString& path() const { return m_path; }

private:
    [[noreturn]] void fail(int error) const;

    QString m_path;
    QByteArray m_nativePath;
    QByteArray m_temporaryFolder;
    lxw_workbook* m_workbook = nullptr;
    TTableFormats m_formats;
    std::vector<std::unique_ptr<TTableSheet>> m_sheets;
};
