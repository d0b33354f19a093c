#pragma once

#include <optional>
#include <string>
#include <string_view>

// Conversions between the program's UTF-16 text and the 8-bit code pages of
// its files, one source file per OS.

// Windows-1251: a character the code page lacks becomes its best-fit
// character where the system's conversion has one, else "?".
std::string encodeWindows1251(std::u16string_view text);

// Windows-1251 without any best fit: the bytes when every character of the
// text is in the code page, else nothing. Quicker than the above where it
// applies, and it gives the same bytes there.
std::optional<std::string> encodeWindows1251Exactly(std::u16string_view text);

// The platform's default 8-bit code page (the ANSI code page on Windows,
// UTF-8 on Linux), used by the log files and an unmarked "urls.txt".
std::string encodeDefaultCodePage(std::u16string_view text);
std::u16string decodeDefaultCodePage(std::string_view bytes);
