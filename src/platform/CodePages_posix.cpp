#include "platform/CodePages.h"

#include <QString>
#include <QStringView>

#include <array>
#include <bit>
#include <cerrno>
#include <iconv.h>
#include <locale.h>
#include <optional>
#include <utility>

namespace {

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// iconv cannot convert a surrogate without its partner; such a unit stands for
// no character, so it becomes "?" like any other character the target lacks.
std::u16string withoutLoneSurrogates(std::u16string_view text) {
    std::u16string result(text);
    for (std::size_t i = 0; i < result.size(); ++i) {
        if (isHighSurrogate(result[i]) && i + 1 < result.size() && isLowSurrogate(result[i + 1])) {
            ++i;
        } else if (isHighSurrogate(result[i]) || isLowSurrogate(result[i])) {
            result[i] = u'?';
        }
    }
    return result;
}

// glibc takes its transliteration (best-fit) table from the calling thread's
// locale; C.UTF-8 gives the same table whatever locale the program runs in
// (the bare "C" locale has almost none: "ü" would become "?" instead of "u").
class TTransliterationLocale {
public:
    TTransliterationLocale() {
        static const locale_t table = newlocale(LC_ALL_MASK, "C.UTF-8", locale_t(nullptr));
        if (table != locale_t(nullptr))
            m_previous = uselocale(table);
    }
    ~TTransliterationLocale() {
        if (m_previous != locale_t(nullptr))
            uselocale(m_previous);
    }
    TTransliterationLocale(const TTransliterationLocale&) = delete;
    TTransliterationLocale& operator=(const TTransliterationLocale&) = delete;

private:
    locale_t m_previous = locale_t(nullptr);
};

class TIconv {
public:
    TIconv(const char* to, const char* from) : m_descriptor(iconv_open(to, from)) {}
    ~TIconv() {
        if (valid())
            iconv_close(m_descriptor);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;

    bool valid() const { return m_descriptor != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return m_descriptor; }

private:
    iconv_t m_descriptor;
};

constexpr const char* kUtf16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// The byte of each character that code page 1251 has, for the characters up
// to the last one it has (U+2122); 0 for the others. Made from iconv's own
// table, so a text of these characters comes out exactly as iconv would
// write it, without opening a converter for every row.
class TWindows1251Bytes {
public:
    static constexpr char16_t kBeyond = 0x2123;

    TWindows1251Bytes() {
        for (unsigned code = 0; code < 0x80; ++code)
            m_bytes[code] = static_cast<unsigned char>(code);
        TIconv decoder(kUtf16Native, "CP1251");
        if (!decoder.valid())
            return;
        for (unsigned code = 0x80; code <= 0xFF; ++code) {
            char byte = static_cast<char>(code);
            char16_t character = 0;
            char* input = &byte;
            std::size_t inputLeft = 1;
            char* output = reinterpret_cast<char*>(&character);
            std::size_t outputLeft = sizeof character;
            if (iconv(decoder.get(), &input, &inputLeft, &output, &outputLeft) != static_cast<std::size_t>(-1) &&
                outputLeft == 0 && character < kBeyond && m_bytes[character] == 0)
                m_bytes[character] = static_cast<unsigned char>(code);
        }
    }

    // Nothing when a character of the text needs the converter's best fit.
    std::optional<std::string> encode(std::u16string_view text) const {
        std::string bytes(text.size(), '\0');
        for (std::size_t index = 0; index < text.size(); ++index) {
            const char16_t character = text[index];
            if (character >= kBeyond || (character != 0 && m_bytes[character] == 0))
                return std::nullopt;
            bytes[index] = static_cast<char>(m_bytes[character]);
        }
        return bytes;
    }

private:
    std::array<unsigned char, kBeyond> m_bytes{};
};

}  // namespace

std::optional<std::string> encodeWindows1251Exactly(std::u16string_view text) {
    static const TWindows1251Bytes directBytes;
    return directBytes.encode(text);
}

std::string encodeWindows1251(std::u16string_view text) {
    if (std::optional<std::string> exact = encodeWindows1251Exactly(text))
        return std::move(*exact);

    const std::u16string input = withoutLoneSurrogates(text);
    TTransliterationLocale transliterationLocale;
    TIconv converter("CP1251//TRANSLIT", kUtf16Native);
    if (!converter.valid()) {
        // No converter at all (a system without gconv modules): keep ASCII and
        // mark everything else as lost rather than failing the whole row.
        std::string result;
        for (std::size_t i = 0; i < input.size(); ++i) {
            result += input[i] < 0x80 ? static_cast<char>(input[i]) : '?';
            if (isHighSurrogate(input[i]))
                ++i;
        }
        return result;
    }

    // Best-fit replacements can be longer than the character (" 1/2 " for "½").
    std::string result(input.size() * 2 + 16, '\0');
    char* inputBytes = const_cast<char*>(reinterpret_cast<const char*>(input.data()));
    std::size_t inputLeft = input.size() * sizeof(char16_t);
    std::size_t written = 0;
    while (inputLeft > 0) {
        char* output = result.data() + written;
        std::size_t outputLeft = result.size() - written;
        const std::size_t converted = iconv(converter.get(), &inputBytes, &inputLeft, &output, &outputLeft);
        written = static_cast<std::size_t>(output - result.data());
        if (converted != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            result.resize(result.size() * 2);
        } else {
            // A character with neither an equivalent nor a transliteration (with
            // locales that define no default for missing characters): skip it,
            // a surrogate pair as a whole.
            const auto unit = *reinterpret_cast<const char16_t*>(inputBytes);
            const std::size_t skip = isHighSurrogate(unit) && inputLeft >= 4 ? 4 : 2;
            inputBytes += skip;
            inputLeft -= skip;
            if (written == result.size())
                result.resize(result.size() * 2);
            result[written++] = '?';
        }
    }
    result.resize(written);
    return result;
}

// A lone surrogate becomes "?"; invalid bytes become U+FFFD, one for each
// byte that cannot start or continue a character.
std::string encodeDefaultCodePage(std::u16string_view text) {
    return QStringView(text.data(), static_cast<qsizetype>(text.size())).toUtf8().toStdString();
}

std::u16string decodeDefaultCodePage(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdU16String();
}
