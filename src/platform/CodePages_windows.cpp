#include "platform/CodePages.h"

#include "platform/WindowsApi.h"

#include <algorithm>
#include <climits>

namespace {

// Flags 0 keep the system's best-fit mapping and its default character "?";
// lone surrogates also come out as "?". Texts are converted in pieces that
// fit the API's int lengths.
std::string encode(UINT codePage, std::u16string_view text) {
    std::string result;
    constexpr std::size_t kPiece = INT_MAX / 8;
    std::size_t offset = 0;
    while (offset < text.size()) {
        std::size_t length = std::min(kPiece, text.size() - offset);
        // Never split a surrogate pair between two pieces.
        if (offset + length < text.size() && text[offset + length - 1] >= 0xD800 &&
            text[offset + length - 1] <= 0xDBFF)
            --length;
        const auto* wide = reinterpret_cast<const wchar_t*>(text.data() + offset);
        const int wideLength = static_cast<int>(length);
        const int needed = WideCharToMultiByte(codePage, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
        if (needed > 0) {
            const std::size_t start = result.size();
            result.resize(start + static_cast<std::size_t>(needed));
            WideCharToMultiByte(codePage, 0, wide, wideLength, result.data() + start, needed, nullptr, nullptr);
        }
        offset += length;
    }
    return result;
}

std::u16string decode(UINT codePage, std::string_view bytes) {
    std::u16string result;
    constexpr std::size_t kPiece = INT_MAX / 8;
    std::size_t offset = 0;
    while (offset < bytes.size()) {
        std::size_t length = std::min(kPiece, bytes.size() - offset);
        // Step back to a UTF-8 lead byte so no character is cut in two; other
        // code pages the system uses as ANSI are single- or double-byte, and a
        // piece of this size is only ever reached by files far larger than ours.
        while (codePage == CP_UTF8 && offset + length < bytes.size() && length > 1 &&
               (static_cast<unsigned char>(bytes[offset + length]) & 0xC0) == 0x80)
            --length;
        const int narrowLength = static_cast<int>(length);
        const int needed = MultiByteToWideChar(codePage, 0, bytes.data() + offset, narrowLength, nullptr, 0);
        if (needed > 0) {
            const std::size_t start = result.size();
            result.resize(start + static_cast<std::size_t>(needed));
            MultiByteToWideChar(codePage, 0, bytes.data() + offset, narrowLength,
                                reinterpret_cast<wchar_t*>(result.data() + start), needed);
        }
        offset += length;
    }
    return result;
}

}  // namespace

std::string encodeDefaultCodePage(std::u16string_view text) { return encode(CP_ACP, text); }

std::u16string decodeDefaultCodePage(std::string_view bytes) { return decode(GetACP(), bytes); }
