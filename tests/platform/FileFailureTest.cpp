/*
 * Checks the path from a system error to the words a user reads. Error numbers are first sorted
 * into kinds, separately for errno and for Windows; a kind together with the state of the folder
 * then selects the advice, and the message joins what failed, the advice and the system's own
 * text. The last test covers how the state of a folder is found out.
 */
#include "platform/FileFailure.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

// One row for both error tables. The unsigned long holds a Windows error code as well as an errno
// value, which is cast back to int for its function.
struct TKindCase {
    const char* name;
    unsigned long error;
    TFileFailureKind kind;
};

TEST(FileFailureTest, ErrnoKinds) {
    // Unlisted causes such as EIO, and zero for no error, must fall into Other, which gives no
    // advice. EDQUOT is conditional because not every platform defines it.
    const TKindCase cases[] = {
        {"ENOSPC", ENOSPC, TFileFailureKind::DiskFull},
#ifdef EDQUOT
        {"EDQUOT", EDQUOT, TFileFailureKind::DiskFull},
#endif
        {"EACCES", EACCES, TFileFailureKind::NoPermission},
        {"EPERM", EPERM, TFileFailureKind::NoPermission},
        {"EROFS", EROFS, TFileFailureKind::NoPermission},
        {"EBUSY", EBUSY, TFileFailureKind::LockedByProgram},
        {"ETXTBSY", ETXTBSY, TFileFailureKind::LockedByProgram},
        {"ENOENT", ENOENT, TFileFailureKind::Other},
        {"EIO", EIO, TFileFailureKind::Other},
        {"no error", 0, TFileFailureKind::Other},
    };
    for (const TKindCase& test : cases) {
        // Adds the row's name to a failure, which would otherwise show just the two kinds.
        SCOPED_TRACE(test.name);
        EXPECT_EQ(fileFailureKindOfErrno(static_cast<int>(test.error)), test.kind);
    }
}

TEST(FileFailureTest, WindowsErrorKinds) {
    // The codes are written as numbers so that this test also builds and runs where the Windows
    // headers do not exist.
    const TKindCase cases[] = {
        {"ERROR_DISK_FULL", 112, TFileFailureKind::DiskFull},
        {"ERROR_HANDLE_DISK_FULL", 39, TFileFailureKind::DiskFull},
        {"ERROR_DISK_QUOTA_EXCEEDED", 1295, TFileFailureKind::DiskFull},
        {"ERROR_ACCESS_DENIED", 5, TFileFailureKind::NoPermission},
        {"ERROR_WRITE_PROTECT", 19, TFileFailureKind::NoPermission},
        // Excel holds every workbook it shows open this way.
        {"ERROR_SHARING_VIOLATION", 32, TFileFailureKind::LockedByProgram},
        {"ERROR_LOCK_VIOLATION", 33, TFileFailureKind::LockedByProgram},
        {"ERROR_USER_MAPPED_FILE", 1224, TFileFailureKind::LockedByProgram},
        {"ERROR_FILE_NOT_FOUND", 2, TFileFailureKind::Other},
        {"ERROR_PATH_NOT_FOUND", 3, TFileFailureKind::Other},
    };
    for (const TKindCase& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(fileFailureKindOfWindowsError(test.error), test.kind);
    }
}

// Each kind the user can act on says what to do, in Russian, and keeps the
// system's words in brackets for whoever helps them; the rest is the system's
// text alone. A file the system refuses is first a file open in Excel or
// marked read-only; another folder is advised only for a folder that takes
// no file at all.
TEST(FileFailureTest, MessagesSayWhatToDoByCause) {
    // The advice is compared by fragments, so its wording can change around them; saysNot holds
    // fragments that would send the user the wrong way.
    struct TMessageCase {
        const char* what;
        TFileFailureKind kind;
        TFolderState folder;
        QStringList says;
        QStringList saysNot;
    };
    // NoPermission comes twice, as the folder decides between its two texts: with TakesFiles the
    // file itself is to blame and moving the program is not suggested, with TakesNoFiles moving it
    // is the advice and Excel is not mentioned.
    const TMessageCase cases[] = {
        {"a full disk", TFileFailureKind::DiskFull, TFolderState::TakesFiles, {"Освободите место на диске"}, {}},
        {"a file open in Excel", TFileFailureKind::LockedByProgram, TFolderState::TakesFiles,
         {"например в Excel", "Закройте его там"}, {"Перенесите"}},
        {"a file that cannot be replaced: open in Excel or read-only", TFileFailureKind::NoPermission,
         TFolderState::TakesFiles, {"открыт в Excel", "«Только чтение»", "снимите эту отметку"}, {"Перенесите"}},
        {"a folder that takes no file", TFileFailureKind::NoPermission, TFolderState::TakesNoFiles,
         {"в эту папку нельзя записывать файлы", "Перенесите папку программы", "C:\\Orvanta"}, {"Excel", "Документы"}},
    };
    const QString what = QStringLiteral("Не удалось записать файл C:\\Парсер\\data1.xlsx");
    for (const TMessageCase& test : cases) {
        SCOPED_TRACE(test.what);
        const QString advice = fileFailureAdvice(test.kind, test.folder);
        for (const QString& text : test.says)
            EXPECT_TRUE(advice.contains(text)) << advice.toStdString();
        for (const QString& text : test.saysNot)
            EXPECT_FALSE(advice.contains(text)) << advice.toStdString();
    }
    QTemporaryDir folder;
    // The file is never created. Its folder is a real one that can take files, which fits the
    // TakesFiles advice expected below.
    const QString path = folder.filePath(QStringLiteral("data1.xlsx"));
    // The full form is: what failed, ": ", the advice, then the system's text in brackets. The
    // path is a separate argument and is not expected in the text.
    const QString message = fileFailureMessage(what, {TFileFailureKind::DiskFull, QStringLiteral("System says no")}, path);
    EXPECT_EQ(message, what + QStringLiteral(": ") + fileFailureAdvice(TFileFailureKind::DiskFull, TFolderState::TakesFiles) +
                           QStringLiteral(" (System says no)"));
    // Without advice the brackets go too, and the system's text follows the colon directly.
    EXPECT_EQ(fileFailureMessage(what, {TFileFailureKind::Other, QStringLiteral("System says no")}, path),
              what + QStringLiteral(": System says no"));
}

// The folder is asked by making a file in it, which leaves nothing behind.
TEST(FileFailureTest, AFolderIsAskedWhetherItTakesAFile) {
    QTemporaryDir folder;
    // The answer is about the folder, so the named file need not exist.
    EXPECT_EQ(folderStateOf(folder.filePath(QStringLiteral("data1.xlsx"))), TFolderState::TakesFiles);
    // Hidden files are listed as well, since a leftover whose name begins with a dot would
    // otherwise go unnoticed.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // A parent folder that does not exist counts as one that takes no files.
    EXPECT_EQ(folderStateOf(folder.filePath(QStringLiteral("missing/data1.xlsx"))), TFolderState::TakesNoFiles);
}

}  // namespace
