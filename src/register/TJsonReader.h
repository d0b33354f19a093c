#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

// Lenient reading of the register's JSON answers.
//
// TJsonDocument::parse reads the complete JSON value the text begins with and
// ignores the rest; a bare word is read as a text value; text that cannot be
// read gives no value. A TJsonNode is a view into a document (it must not
// outlive it) or "nowhere".
//
// Paths are dotted ("data.data"). A member holding JSON null is present, but
// every path read through it leads nowhere; a value on the way that is not an
// object also leads nowhere.

class TJsonNode;

class TJsonDocument {
public:
    TJsonDocument();
    ~TJsonDocument();
    TJsonDocument(TJsonDocument&&) noexcept;
    TJsonDocument& operator=(TJsonDocument&&) noexcept;
    TJsonDocument(const TJsonDocument&) = delete;
    TJsonDocument& operator=(const TJsonDocument&) = delete;

    // Never throws; unreadable text gives a document whose root is nowhere.
    // Once the cancel flag (when given) is set, the read ends there and the
    // document is unreadable too.
    static TJsonDocument parse(const QString& text, const std::atomic<bool>* cancel = nullptr);
    static TJsonDocument parseUtf8(std::string_view utf8Text, const std::atomic<bool>* cancel = nullptr);

    TJsonNode root() const;

    // True when an object on the dotted path's way (not inside an array)
    // named the path's last member more than once. The reader keeps the last
    // value, so a caller to whom that member matters can refuse the answer
    // instead of trusting one of two.
    bool repeatsName(std::string_view path) const;

private:
    struct TData;
    std::unique_ptr<TData> m_data;
};

enum class TJsonKind { Nowhere, Null, Boolean, Number, Text, Array, Object };

class TJsonNode {
public:
    TJsonNode() = default;  // nowhere

    // True when this node designates a value (JSON null included).
    bool exists() const { return m_value != nullptr; }

    // The value at a dotted path below this node, or nowhere.
    TJsonNode at(std::string_view path) const;

    // String reading: nowhere -> ""; string unchanged; whole number -> decimal
    // text; fraction -> decimal text, up to 15 significant digits; true/false ->
    // "true"/"false"; null -> "null"; object or array -> its JSON text.
    QString string(std::string_view path) const;
    QString asString() const;

    // Integer reading: nowhere -> 0; whole number unchanged; fraction rounded
    // half to even; text holding a decimal integer -> that integer, other text
    // 0; true 1, false 0; null, objects and arrays 0. Kept as 32-bit signed.
    qint32 integer(std::string_view path) const;
    qint32 asInteger() const;

    TJsonKind kind() const;

    // Strict reading, for numbers that steer a run rather than fill a cell:
    // a whole number of 0 or more, as a JSON number (3, 3.0) or as text of
    // decimal digits ("3"), up to 2^63 - 1. Anything else, fractions, signs
    // and numbers out of that range included, gives nothing; nothing wraps.
    std::optional<std::int64_t> asCount() const;

    // Arrays: a value that is not an array has length 0 and no elements.
    bool isArray() const;
    int length() const;
    TJsonNode element(int index) const;

private:
    friend class TJsonDocument;
    explicit TJsonNode(const void* value) : m_value(value) {}
    const void* m_value = nullptr;  // the nlohmann::json value, kept opaque here
};
