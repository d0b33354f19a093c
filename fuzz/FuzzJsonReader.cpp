// Register answers are untrusted input: the lenient reader must take any bytes
// without crashing, and every read through it must stay within its rules.
#include "register/TJsonReader.h"
#include "register/TRegisterTransport.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

// The paths the program reads, and a few malformed ones.
constexpr std::string_view kPaths[] = {"data", "data.data", "data.count", "data.countPages", "data.sro",
                                       "data.sro.full_description", "id", "member_status.title", "", ".",
                                       "data..data", "data.", ".data"};

// Enough to reach every element kind; the limit keeps one input cheap.
constexpr int kElementsRead = 64;

void require(bool condition) {
    if (!condition)
        std::abort();
}

void requireSame(const TJsonNode& one, const TJsonNode& other) {
    require(one.exists() == other.exists());
    require(one.asString() == other.asString());
}

// The dotted read must land where reading one member at a time lands. An
// empty segment has no one-member path of its own, so such paths are left out.
void compareWithSegmentWalk(const TJsonNode& node, std::string_view path, const TJsonNode& found) {
    TJsonNode walked = node;
    for (std::string_view rest = path; !rest.empty();) {
        const std::size_t dot = rest.find('.');
        const std::string_view segment = rest.substr(0, dot);
        if (segment.empty())
            return;
        walked = walked.at(segment);
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    requireSame(walked, found);
}

void readEverything(const TJsonNode& node, std::string_view path) {
    const TJsonNode found = node.at(path);
    compareWithSegmentWalk(node, path, found);
    require(node.string(path) == found.asString());
    require(node.integer(path) == found.asInteger());
    if (!found.exists())
        require(found.asString().isEmpty() && found.asInteger() == 0 && !found.isArray());
    const int length = found.length();
    require(length >= 0);
    require(found.isArray() || length == 0);
    for (int index = 0; index < length && index < kElementsRead; ++index) {
        const TJsonNode element = found.element(index);
        require(element.exists());
        element.asString();
        element.asInteger();
        element.string("id");
    }
    require(!found.element(-1).exists() && !found.element(length).exists());
}

}  // namespace

// The input is a JSON text, optionally after one line that names an extra
// path to read ("data.sro\n{...}"), so the fuzzer also explores paths.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string_view extraPath;
    if (const std::size_t lineEnd = text.find('\n'); lineEnd != std::string_view::npos && lineEnd <= 64 &&
                                                     text.substr(0, lineEnd).find_first_of("{[\"") == std::string_view::npos) {
        extraPath = text.substr(0, lineEnd);
        text.remove_prefix(lineEnd + 1);
    }

    const TJsonDocument document = TJsonDocument::parseUtf8(text);
    const TJsonNode root = document.root();
    for (const std::string_view path : kPaths)
        readEverything(root, path);
    readEverything(root, extraPath);

    // The program's route: the answer as the client hands it over, named
    // UTF-8. Its document must be the one its decoded text gives, and valid
    // UTF-8 without a byte-order mark (which decoding drops) comes through
    // decoding unchanged, so reading the bytes directly must agree too.
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const TRegisterResponse response{bytes, QByteArrayLiteral("application/json; charset=utf-8")};
    const TJsonDocument fromText = TJsonDocument::parse(response.text());
    requireSame(response.document().root(), fromText.root());
    if (bytes.isValidUtf8() && !text.starts_with("\xEF\xBB\xBF"))
        requireSame(root, fromText.root());
    return 0;
}
