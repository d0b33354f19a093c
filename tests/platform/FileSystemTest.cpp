/*
 * Checks that two paths count as one file when they lead to the same file on disk, whether through
 * links or another spelling, and that equal contents are not enough. Each pair is asked in both
 * orders.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

// "The same file" is the file system's answer, not the paths' spelling.
TEST(FileSystemTest, SameFileIsOneFileUnderAnyName) {
    QTemporaryDir folder;
    const std::string base = QDir(folder.path()).absolutePath().toStdString();
    const std::string results = base + "/data.csv";
    // Both files get identical bytes, so a comparison by content would wrongly take the copy for
    // the original.
    for (const std::string& path : {results, base + "/copy.csv"}) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\"same bytes\"\r\n");
    }
    // The folder has to exist for "/sub/../data.csv" to be resolved by the file system.
    std::filesystem::create_directory(base + "/sub");
    std::filesystem::create_hard_link(results, base + "/link.xlsx");
    std::filesystem::create_symlink(results, base + "/symlink.xlsx");

    // A folder and a missing file are ordinary questions with the answer false, not errors.
    const struct {
        const char* what;
        std::string other;
        bool same;
    } cases[] = {
        {"itself", results, true},
        {"a hard link", base + "/link.xlsx", true},
        {"a symbolic link", base + "/symlink.xlsx", true},
        {"another spelling", base + "/sub/../data.csv", true},
        {"a copy", base + "/copy.csv", false},
        {"its folder", base, false},
        {"a file not yet written", base + "/data.xlsx", false},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(isSameFile(results, item.other), item.same) << item.what;
        EXPECT_EQ(isSameFile(item.other, results), item.same) << item.what;
    }
}

}  // namespace
