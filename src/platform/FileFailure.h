#pragma once

#include <QString>

// Why a file could not be written, told apart where the user can do something
// about it: the advice differs, the system's own words do not help an office
// worker.
enum class TFileFailureKind {
    DiskFull,
    NoPermission,
    // Another program holds the file open: Excel does so with every table it shows.
    LockedByProgram,
    Other,
};

// The error numbers of both systems are mapped on every system, so that each
// table is tested wherever the tests run.
TFileFailureKind fileFailureKindOfErrno(int error);
TFileFailureKind fileFailureKindOfWindowsError(unsigned long error);

// The error a failed call of this system just left behind (errno, or
// GetLastError() on Windows): its kind and the system's own text.
struct TFileError {
    TFileFailureKind kind = TFileFailureKind::Other;
    QString systemText;

    static TFileError last();
    static TFileError ofErrno(int error);
    // An error number this system gave: errno, or GetLastError() on Windows.
    static TFileError ofSystemError(unsigned long error);
};

// Whether a folder takes a new file. "Access denied" says the same for a
// file the user protected (marked read-only, or open in Excel, which holds a
// table so that it cannot be replaced) and for a folder that takes no files
// at all (Program Files, a read-only share): only the second needs another
// folder.
enum class TFolderState { TakesFiles, TakesNoFiles };

// Asks the folder of the file at the path: makes a file there and removes it.
TFolderState folderStateOf(const QString& path);

// What happened in plain words, then what to try; empty for Other.
QString fileFailureAdvice(TFileFailureKind kind, TFolderState folder);

// The advice for this failure of the file at the path, with the system's
// text in brackets after it; empty when there is no advice to give. The
// file's folder is asked only when the system denied access.
QString fileFailureAdvice(const TFileError& error, const QString& path);

// "<what>: <advice> (<system text>)", or "<what>: <system text>" when there
// is no advice to give. what is the failed action, such as «Не удалось
// создать файл C:\…\data1.csv»; path is the file it concerned, whose folder
// is asked when the system denied access.
QString fileFailureMessage(const QString& what, const TFileError& error, const QString& path);
