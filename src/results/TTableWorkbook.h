#pragma once

#include "results/TTableSheet.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

struct lxw_workbook;

// Where a workbook is written before it takes its place: beside the target,
// the target's name with ".tmp" added ("data123.xlsx.tmp"). A table the
// program could not finish (the process ended before the rename) stays under
// this name, which is how a later run knows it as the program's own.
QString tableTemporaryPath(const QString& target);

// An .xlsx workbook, written in libxlsxwriter's constant-memory mode: each
// row goes to a temporary file beside the workbook as soon as the next one
// starts, so memory stays flat however many rows there are. Rows of a sheet
// are added in order; sheets appear in the order they were added. The file is
// written under tableTemporaryPath() and renamed over the target only when
// it is whole, so an earlier file of that name survives any failure.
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

    // Writes the file. Throws TFailure, and then the target is as it was and
    // the temporary file is gone: a half-written table must not pass for the
    // results, and an earlier table must not be lost to a failed one.
    void close();

    const QString& path() const { return m_path; }

private:
    [[noreturn]] void fail(const QString& reason) const;

    QString m_path;
    QString m_temporaryPath;
    QByteArray m_nativePath;
    QByteArray m_temporaryFolder;
    lxw_workbook* m_workbook = nullptr;
    TTableFormats m_formats;
    std::vector<std::unique_ptr<TTableSheet>> m_sheets;
};
