#pragma once

#include <string>
#include <string_view>

// Code page 1251, the results file's encoding, the same on every platform:
// one byte per character, so a run writes the same rows on Linux and Windows.

// Each character becomes its byte where the code page has it, else the one
// best-fit byte Windows writes for it ("ü" becomes "u"), else "?". A
// character outside the Basic Multilingual Plane (a surrogate pair) is one
// "?", as is a lone surrogate. A character other than the double quote whose
// best fit is the double quote ("＂") becomes `madeQuote` instead.
std::string encodeWindows1251(std::u16string_view text, char madeQuote = '"');

// Each byte becomes its character; 0x98, which the code page leaves
// unassigned, becomes U+0098.
std::u16string decodeWindows1251(std::string_view bytes);
