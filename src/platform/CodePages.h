#pragma once

#include <string>
#include <string_view>

// The platform's default 8-bit code page (the ANSI code page on Windows,
// UTF-8 on Linux), used by the log files and an unmarked "urls.txt". One
// source file per OS.
std::string encodeDefaultCodePage(std::u16string_view text);
std::u16string decodeDefaultCodePage(std::string_view bytes);
