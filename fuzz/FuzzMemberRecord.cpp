// A row is built from two register answers the program does not control: a
// member list page and a member info. Any pair must give a row or a TFailure,
// and a row must never break the results file's quoting or lines.
#include "platform/TFailure.h"
#include "register/RegisterApi.h"
#include "register/TJsonReader.h"
#include "scraping/MemberRecord.h"
#include "results/ResultsLine.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr int kItemsRead = 20;

void require(bool condition) {
    if (!condition)
        std::abort();
}

// The row must read back as ten quoted fields ("" inside a field stands for
// one quote) on one line, the link included, whatever id the register gave.
void checkRow(const MemberRecord& record) {
    const QByteArray row = resultsLineBytes(record.fields);
    require(!row.contains('\r') && !row.contains('\n'));
    int fields = 0;
    qsizetype position = 0;
    while (position < row.size()) {
        require(row[position] == '"');
        ++position;
        for (;;) {
            require(position < row.size());
            if (row[position] == '"' && position + 1 < row.size() && row[position + 1] == '"') {
                position += 2;
            } else if (row[position] == '"') {
                ++position;
                break;
            } else {
                ++position;
            }
        }
        ++fields;
        if (position < row.size()) {
            require(row[position] == ';');
            ++position;
            require(position < row.size());
        }
    }
    require(fields == MemberRecord::FieldCount);
}

void build(const TJsonNode& item, const TJsonNode& info) {
    try {
        const QString link = memberPageAddress(registerBaseUrl(), item.string("id"));
        checkRow(buildMemberRecord(item, info, link));
    } catch (const TFailure& failure) {
        require(!failure.message().isEmpty());
    }
}

}  // namespace

// The input is the list answer, a NUL byte and the info answer; without a NUL
// the one text serves as both. The list answer's root is tried as an item,
// and so is every element of its "data.data", as the run reads them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t separator = input.find('\0');
    const std::string_view listText = input.substr(0, separator);
    const std::string_view infoText = separator == std::string_view::npos ? input : input.substr(separator + 1);

    const TJsonDocument list = TJsonDocument::parseUtf8(listText);
    const TJsonDocument info = TJsonDocument::parseUtf8(infoText);
    build(list.root(), info.root());
    const TJsonNode items = list.root().at("data.data");
    for (int index = 0; index < items.length() && index < kItemsRead; ++index)
        build(items.element(index), info.root());
    return 0;
}
