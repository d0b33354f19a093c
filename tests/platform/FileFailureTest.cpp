#include "platform/FileFailure.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

struct TKindCase {
    const char* name;
    unsigned long error;
    TFileFailureKind kind;
};

TEST(FileFailureTest, ErrnoKinds) {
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
        SCOPED_TRACE(test.name);
        EXPECT_EQ(fileFailureKindOfErrno(static_cast<int>(test.error)), test.kind);
    }
}

TEST(FileFailureTest, WindowsErrorKinds) {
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
// text alone.
TEST(FileFailureTest, MessagesSayWhatToDo) {
    struct TMessageCase {
        TFileFailureKind kind;
        QString advice;
    };
    const TMessageCase cases[] = {
        {TFileFailureKind::DiskFull, QStringLiteral("Освободите место на диске")},
        {TFileFailureKind::NoPermission, QStringLiteral("Перенесите папку программы")},
        {TFileFailureKind::NoPermission, QStringLiteral("например в «Документы»")},
        {TFileFailureKind::LockedByProgram, QStringLiteral("Закройте его там")},
        {TFileFailureKind::LockedByProgram, QStringLiteral("например в Excel")},
    };
    const QString what = QStringLiteral("Не удалось записать файл C:\\Парсер\\urls.txt");
    for (const TMessageCase& test : cases) {
        SCOPED_TRACE(test.advice.toStdString());
        const QString message = fileFailureMessage(what, {test.kind, QStringLiteral("System says no")});
        EXPECT_TRUE(message.startsWith(what + QStringLiteral(": "))) << message.toStdString();
        EXPECT_TRUE(message.contains(test.advice)) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral(" (System says no)"))) << message.toStdString();
    }
    EXPECT_EQ(fileFailureMessage(what, {TFileFailureKind::Other, QStringLiteral("System says no")}),
              what + QStringLiteral(": System says no"));
}

}  // namespace
