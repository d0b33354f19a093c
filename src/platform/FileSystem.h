#pragma once

#include <string>

// Questions about the user's files that only the file system can answer.
// Qt-free, paths in UTF-8; one source file per OS.

// Whether two paths name one file: the same device and inode on POSIX, the
// same volume and file index on Windows. So a hard link, another spelling of
// the folder, another case or an 8.3 short name on Windows is the same file.
// False when either path names nothing.
bool isSameFile(const std::string& oneUtf8, const std::string& otherUtf8);

// Puts a finished file in place of the target in one step: its data is first
// forced to the disk, then it is renamed over the target, so a crash leaves
// either the earlier target or the new one. A target the user may not write
// (read-only) is refused. Returns 0 on success, else the system's error number
// (errno, or GetLastError() on Windows), and then both files are as they were.
unsigned long replaceFile(const std::string& finishedUtf8, const std::string& targetUtf8);
