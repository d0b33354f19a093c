// Register answers are untrusted input: the lenient reader must take any bytes
// without crashing, and every read through it must stay within its rules.
#include "register/TJsonReader.h"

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

void readEverything(const TJsonNode& node, std::string_view path) {
    const TJsonNode found = node.at(path);
    require(found.string({}) == found.asString());
    require(found.integer({}) == found.asInteger());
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

    // The program's route: the decoded response text, read again as UTF-8.
    const TJsonDocument fromText = TJsonDocument::parse(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    fromText.root().asString();
    return 0;
}
