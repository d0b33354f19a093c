// Run on Windows (or under Wine): the results file's own Windows-1251 table
// against the system's conversion, for every character of the Basic
// Multilingual Plane. Prints each character where the two differ and exits 1
// when any does.

#include "platform/Windows1251.h"
#include "platform/WindowsApi.h"

#include <cstdio>
#include <string>

int main() {
    int differences = 0;
    for (unsigned code = 1; code <= 0xFFFF; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        const wchar_t character = static_cast<wchar_t>(code);
        char system[8] = {};
        const int written = WideCharToMultiByte(1251, 0, &character, 1, system, sizeof system, nullptr, nullptr);
        const std::string ours = encodeWindows1251(std::u16string(1, static_cast<char16_t>(code)));
        if (written != 1 || ours.size() != 1 || ours[0] != system[0]) {
            if (++differences <= 50)
                std::printf("U+%04X: system %d byte(s) 0x%02X, ours 0x%02X\n", code, written,
                            static_cast<unsigned char>(system[0]), static_cast<unsigned char>(ours[0]));
        }
    }
    std::printf("%d characters differ\n", differences);
    return differences == 0 ? 0 : 1;
}
