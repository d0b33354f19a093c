#include "register/TJsonReader.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Insertion order is kept so that an object read as text shows its members as
// the register sent them.
using TJson = nlohmann::ordered_json;

// Deeper input is treated as unreadable: nothing the register sends comes
// close, and the limit keeps every later walk over the tree (text output,
// destruction) far from the stack's end.
constexpr std::size_t kMaxNesting = 1000;

// Objects up to this size find a repeated member name without an index.
constexpr std::size_t kMembersSearchedLinearly = 16;

// Repeated names kept for repeatsName(); a hostile answer may repeat names
// without end, and a caller asks only about a few paths near the root.
constexpr std::size_t kRepeatedNamesKept = 64;

const TJson* json(const void* value) { return static_cast<const TJson*>(value); }

// Builds the tree from the parser's events; the parser itself does not recurse,
// so refusing to open more containers than kMaxNesting bounds the whole read.
//
// A stop given while a large answer is being read ends the read at the next
// value: the run discards the answer anyway, and a long parse would hold the
// run's end steps back.
class TDomBuilder {
public:
    TDomBuilder(TJson& root, std::vector<std::string>& repeatedNames, const std::atomic<bool>* cancel)
        : m_root(root), m_repeatedNames(repeatedNames), m_cancel(cancel) {}

    bool null() { return place(nullptr) != nullptr; }
    bool boolean(bool value) { return place(value) != nullptr; }
    bool number_integer(TJson::number_integer_t value) { return place(value) != nullptr; }
    bool number_unsigned(TJson::number_unsigned_t value) { return place(value) != nullptr; }
    bool number_float(TJson::number_float_t value, const TJson::string_t&) { return place(value) != nullptr; }
    bool string(TJson::string_t& value) { return place(std::move(value)) != nullptr; }
    bool binary(TJson::binary_t&) { return false; }

    bool start_object(std::size_t) { return open(nlohmann::detail::value_t::object); }
    bool key(TJson::string_t& name) {
        if (cancelled())
            return false;
        // A repeated name keeps its first place and takes the last value. The
        // ordered object finds a name by a linear search, which a hostile
        // answer with a great many members would make quadratic; past a few
        // members an index of the names takes over.
        auto& members = static_cast<TJson::object_t::Container&>(m_stack.back()->get_ref<TJson::object_t&>());
        std::unordered_map<std::string, std::size_t>& index = m_memberIndexes.back();
        std::size_t position = members.size();
        if (members.size() < kMembersSearchedLinearly) {
            for (std::size_t member = 0; member < members.size(); ++member) {
                if (members[member].first == name) {
                    position = member;
                    break;
                }
            }
        } else {
            if (index.empty()) {
                for (std::size_t member = 0; member < members.size(); ++member)
                    index.emplace(members[member].first, member);
            }
            position = index.try_emplace(name, members.size()).first->second;
        }
        // Names are followed only outside arrays: the answers' items may
        // repeat a name harmlessly, and copying every item's names would cost
        // the large lists their speed.
        if (m_arrayDepth == 0) {
            if (position != members.size())
                noteRepeat(name);
            m_name = name;
        }
        if (position == members.size())
            members.emplace_back(std::move(name), TJson());
        m_member = &members[position].second;
        return true;
    }
    bool end_object() { return close(); }

    bool start_array(std::size_t) { return open(nlohmann::detail::value_t::array); }
    bool end_array() { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool cancelled() const { return m_cancel != nullptr && m_cancel->load(std::memory_order_relaxed); }

    template <typename TValue>
    TJson* place(TValue&& value) {
        if (cancelled())
            return nullptr;
        if (m_stack.empty()) {
            m_root = TJson(std::forward<TValue>(value));
            return &m_root;
        }
        TJson& parent = *m_stack.back();
        if (parent.is_array()) {
            parent.get_ref<TJson::array_t&>().emplace_back(std::forward<TValue>(value));
            return &parent.get_ref<TJson::array_t&>().back();
        }
        *m_member = TJson(std::forward<TValue>(value));
        return m_member;
    }

    bool open(nlohmann::detail::value_t type) {
        if (m_stack.size() >= kMaxNesting)
            return false;
        const bool nested = !m_stack.empty();
        TJson* container = place(type);
        if (container == nullptr)
            return false;
        m_stack.push_back(container);
        m_memberIndexes.emplace_back();
        if (type == nlohmann::detail::value_t::array)
            ++m_arrayDepth;
        else if (m_arrayDepth == 0 && nested)
            m_path.push_back(m_name);
        return true;
    }

    bool close() {
        if (m_stack.back()->is_array())
            --m_arrayDepth;
        else if (m_arrayDepth == 0 && m_stack.size() > 1)
            m_path.pop_back();
        m_stack.pop_back();
        m_memberIndexes.pop_back();
        return true;
    }

    void noteRepeat(const std::string& name) {
        if (m_repeatedNames.size() >= kRepeatedNamesKept)
            return;
        std::string path;
        for (const std::string& step : m_path)
            path += step + '.';
        m_repeatedNames.push_back(path + name);
    }

    TJson& m_root;
    std::vector<std::string>& m_repeatedNames;
    const std::atomic<bool>* m_cancel;
    std::vector<TJson*> m_stack;
    // Outside arrays: the names leading to the open object, and the last name read.
    std::vector<std::string> m_path;
    std::string m_name;
    std::size_t m_arrayDepth = 0;
    // Per open container: member name -> position, once the object is large.
    std::vector<std::unordered_map<std::string, std::size_t>> m_memberIndexes;
    TJson* m_member = nullptr;
};

bool isJsonWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool endsBareWord(char c) {
    return isJsonWhiteSpace(c) || c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == '"';
}

// Fractions are written in the general format: 15 significant
// digits, trailing zeros dropped, fixed notation from 0.0001 up to 15 integer
// digits, otherwise "d.dddE<exponent>" with no "+" and no padding (1E20, 1E-5).
std::string floatText(double value) {
    if (value == 0.0)
        return "0";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.14e", value);
    const std::string_view scientific(buffer);
    const bool negative = scientific.front() == '-';
    const std::size_t mantissaStart = negative ? 1 : 0;
    const std::size_t exponentMark = scientific.find('e');
    std::string digits;
    for (std::size_t i = mantissaStart; i < exponentMark; ++i) {
        if (scientific[i] != '.')
            digits += scientific[i];
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int powerOfTen = 0;
    std::from_chars(buffer + exponentMark + 1 + (scientific[exponentMark + 1] == '+' ? 1 : 0),
                    buffer + scientific.size(), powerOfTen);

    std::string text = negative ? "-" : "";
    // Digits before the decimal point in fixed notation.
    const int integerDigits = powerOfTen + 1;
    if (integerDigits > 15 || integerDigits < -3) {
        text += digits.front();
        if (digits.size() > 1)
            text += '.' + digits.substr(1);
        text += 'E' + std::to_string(powerOfTen);
    } else if (integerDigits <= 0) {
        text += "0." + std::string(static_cast<std::size_t>(-integerDigits), '0') + digits;
    } else {
        const auto whole = static_cast<std::size_t>(integerDigits);
        if (digits.size() <= whole) {
            text += digits + std::string(whole - digits.size(), '0');
        } else {
            text += digits.substr(0, whole) + '.' + digits.substr(whole);
        }
    }
    return text;
}

qint32 wrapToInt32(std::int64_t value) { return static_cast<qint32>(value); }

qint32 roundHalfToEven(double value) {
    const double lower = std::floor(value);
    const double fraction = value - lower;
    double rounded = lower;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0))
        rounded = lower + 1.0;
    // Out of the 64-bit range a cast is undefined; such a value is no usable
    // count or id, so it reads as 0.
    constexpr double kTwoToThe63 = 9223372036854775808.0;
    if (rounded >= kTwoToThe63 || rounded < -kTwoToThe63)
        return 0;
    return wrapToInt32(static_cast<std::int64_t>(rounded));
}

// An optional sign and decimal digits, nothing else; other texts read as 0.
qint32 textInteger(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    bool negative = false;
    if (first != last && (*first == '+' || *first == '-')) {
        negative = *first == '-';
        ++first;
    }
    if (first == last || *first < '0' || *first > '9')
        return 0;
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(first, last, magnitude);
    if (error != std::errc() || end != last)
        return 0;
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    if (magnitude > kLimit || (magnitude == kLimit && !negative))
        return 0;
    const std::uint64_t bits = negative ? ~magnitude + 1 : magnitude;
    return static_cast<qint32>(static_cast<std::uint32_t>(bits));
}

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

struct TJsonDocument::TData {
    TJson value;
    bool readable = false;
    // Dotted paths of members whose name came twice in one object.
    std::vector<std::string> repeatedNames;
};

TJsonDocument::TJsonDocument() = default;
TJsonDocument::~TJsonDocument() = default;
TJsonDocument::TJsonDocument(TJsonDocument&&) noexcept = default;
TJsonDocument& TJsonDocument::operator=(TJsonDocument&&) noexcept = default;

TJsonDocument TJsonDocument::parse(const QString& text, const std::atomic<bool>* cancel) {
    const QByteArray utf8 = text.toUtf8();
    return parseUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), cancel);
}

TJsonDocument TJsonDocument::parseUtf8(std::string_view utf8Text, const std::atomic<bool>* cancel) {
    TJsonDocument document;
    document.m_data = std::make_unique<TData>();
    TData& data = *document.m_data;

    std::string_view text = utf8Text;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    while (!text.empty() && isJsonWhiteSpace(text.front()))
        text.remove_prefix(1);
    if (text.empty())
        return document;

    const char first = text.front();
    const bool startsStructure = first == '{' || first == '[' || first == '"' || first == '-' ||
                                 (first >= '0' && first <= '9');
    const bool startsLiteral = first == 't' || first == 'f' || first == 'n';
    if (startsStructure || startsLiteral) {
        try {
            TDomBuilder builder(data.value, data.repeatedNames, cancel);
            data.readable = TJson::sax_parse(text.data(), text.data() + text.size(), &builder,
                                             nlohmann::json::input_format_t::json, /*strict=*/false);
        } catch (const std::exception&) {
            data.readable = false;
        }
        const bool cancelled = cancel != nullptr && cancel->load(std::memory_order_relaxed);
        if (data.readable || startsStructure || cancelled) {
            if (!data.readable)
                data.value = TJson();
            return document;
        }
        data.value = TJson();
    }
    if (first == '}' || first == ']' || first == ',' || first == ':')
        return document;

    // A bare word: the text up to the next white space or JSON punctuation.
    std::size_t length = 0;
    while (length < text.size() && !endsBareWord(text[length]))
        ++length;
    data.value = TJson(std::string(text.substr(0, length)));
    data.readable = true;
    return document;
}

TJsonNode TJsonDocument::root() const {
    if (!m_data || !m_data->readable)
        return {};
    return TJsonNode(&m_data->value);
}

bool TJsonDocument::repeatsName(std::string_view path) const {
    if (!m_data || !m_data->readable)
        return false;
    for (const std::string& repeated : m_data->repeatedNames) {
        if (repeated == path)
            return true;
    }
    return false;
}

TJsonNode TJsonNode::at(std::string_view path) const {
    const TJson* current = json(m_value);
    while (current != nullptr && !path.empty()) {
        const std::size_t dot = path.find('.');
        const std::string_view name = path.substr(0, dot);
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        if (!current->is_object())
            return {};
        const TJson* found = nullptr;
        for (const auto& member : current->get_ref<const TJson::object_t&>()) {
            if (member.first == name) {
                found = &member.second;
                break;
            }
        }
        current = found;
    }
    return TJsonNode(current);
}

QString TJsonNode::string(std::string_view path) const { return at(path).asString(); }

QString TJsonNode::asString() const {
    const TJson* value = json(m_value);
    if (value == nullptr)
        return {};
    switch (value->type()) {
    case nlohmann::detail::value_t::string:
        return fromUtf8(value->get_ref<const TJson::string_t&>());
    case nlohmann::detail::value_t::number_integer:
        return QString::number(value->get<std::int64_t>());
    case nlohmann::detail::value_t::number_unsigned:
        return QString::number(value->get<std::uint64_t>());
    case nlohmann::detail::value_t::number_float:
        return QString::fromLatin1(floatText(value->get<double>()));
    case nlohmann::detail::value_t::boolean:
        return value->get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case nlohmann::detail::value_t::null:
        return QStringLiteral("null");
    case nlohmann::detail::value_t::object:
    case nlohmann::detail::value_t::array:
        return fromUtf8(value->dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
    case nlohmann::detail::value_t::binary:
    case nlohmann::detail::value_t::discarded:
        break;
    }
    return {};
}

qint32 TJsonNode::integer(std::string_view path) const { return at(path).asInteger(); }

qint32 TJsonNode::asInteger() const {
    const TJson* value = json(m_value);
    if (value == nullptr)
        return 0;
    switch (value->type()) {
    case nlohmann::detail::value_t::number_integer:
        return wrapToInt32(value->get<std::int64_t>());
    case nlohmann::detail::value_t::number_unsigned:
        return static_cast<qint32>(static_cast<std::uint32_t>(value->get<std::uint64_t>()));
    case nlohmann::detail::value_t::number_float:
        return roundHalfToEven(value->get<double>());
    case nlohmann::detail::value_t::string:
        return textInteger(value->get_ref<const TJson::string_t&>());
    case nlohmann::detail::value_t::boolean:
        return value->get<bool>() ? 1 : 0;
    default:
        return 0;
    }
}

TJsonKind TJsonNode::kind() const {
    const TJson* value = json(m_value);
    if (value == nullptr)
        return TJsonKind::Nowhere;
    switch (value->type()) {
    case nlohmann::detail::value_t::null:
        return TJsonKind::Null;
    case nlohmann::detail::value_t::boolean:
        return TJsonKind::Boolean;
    case nlohmann::detail::value_t::number_integer:
    case nlohmann::detail::value_t::number_unsigned:
    case nlohmann::detail::value_t::number_float:
        return TJsonKind::Number;
    case nlohmann::detail::value_t::string:
        return TJsonKind::Text;
    case nlohmann::detail::value_t::array:
        return TJsonKind::Array;
    case nlohmann::detail::value_t::object:
        return TJsonKind::Object;
    case nlohmann::detail::value_t::binary:
    case nlohmann::detail::value_t::discarded:
        break;
    }
    return TJsonKind::Nowhere;
}

std::optional<std::int64_t> TJsonNode::asCount() const {
    const TJson* value = json(m_value);
    if (value == nullptr)
        return std::nullopt;
    constexpr std::uint64_t kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    switch (value->type()) {
    case nlohmann::detail::value_t::number_integer: {
        const std::int64_t number = value->get<std::int64_t>();
        return number >= 0 ? std::optional<std::int64_t>(number) : std::nullopt;
    }
    case nlohmann::detail::value_t::number_unsigned: {
        const std::uint64_t number = value->get<std::uint64_t>();
        return number <= kLargest ? std::optional<std::int64_t>(static_cast<std::int64_t>(number)) : std::nullopt;
    }
    case nlohmann::detail::value_t::number_float: {
        // 2^63 is the first double past the range; the cast below it is exact
        // for every whole double.
        const double number = value->get<double>();
        if (!std::isfinite(number) || number < 0.0 || number >= 9223372036854775808.0 || std::floor(number) != number)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    case nlohmann::detail::value_t::string: {
        const std::string& text = value->get_ref<const TJson::string_t&>();
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return std::nullopt;
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size() || number > kLargest)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    default:
        return std::nullopt;
    }
}

bool TJsonNode::isArray() const { return m_value != nullptr && json(m_value)->is_array(); }

int TJsonNode::length() const {
    if (!isArray())
        return 0;
    return static_cast<int>(json(m_value)->size());
}

TJsonNode TJsonNode::element(int index) const {
    if (!isArray() || index < 0 || index >= length())
        return {};
    return TJsonNode(&json(m_value)->get_ref<const TJson::array_t&>()[static_cast<std::size_t>(index)]);
}
