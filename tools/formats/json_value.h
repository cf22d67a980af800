// A JSON value held in memory: a number, a text, a truth value, null, an
// array, or an object whose members keep the order they were added in. A
// report is gathered into one, then written as JSON (WriteJson) or read
// member by member for another layout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/json_writer.h"

namespace zebavi::tool {

class JsonValue {
  public:
    enum class Kind { kUint, kInt, kDecimal, kString, kBool, kNull, kArray, kObject };

    [[nodiscard]] static JsonValue Uint(std::uint64_t value);
    [[nodiscard]] static JsonValue Int(std::int64_t value);
    // Written with `digits` digits after the point.
    [[nodiscard]] static JsonValue Decimal(double value, int digits);
    [[nodiscard]] static JsonValue String(std::string value);
    [[nodiscard]] static JsonValue Bool(bool value);
    // No value: a field the file does not have.
    [[nodiscard]] static JsonValue Null();
    [[nodiscard]] static JsonValue Array();
    [[nodiscard]] static JsonValue Object();

    // Appends a member to an object, or an item to an array.
    void Add(std::string key, JsonValue value);
    void Push(JsonValue value);

    // The member of an object; throws std::logic_error when there is none.
    [[nodiscard]] const JsonValue& operator[](std::string_view key) const;
    [[nodiscard]] bool Has(std::string_view key) const noexcept;
    [[nodiscard]] bool IsNull() const noexcept { return kind_ == Kind::kNull; }

    [[nodiscard]] std::uint64_t AsUint() const noexcept { return uint_; }
    [[nodiscard]] std::int64_t AsInt() const noexcept { return int_; }
    [[nodiscard]] double AsDouble() const noexcept { return decimal_; }
    [[nodiscard]] const std::string& AsString() const noexcept { return string_; }

    // An array's items, or an object's member values (in order, beside Keys()).
    [[nodiscard]] const std::vector<JsonValue>& Items() const noexcept { return items_; }
    [[nodiscard]] const std::vector<std::string>& Keys() const noexcept { return keys_; }

  private:
    explicit JsonValue(Kind kind) noexcept : kind_(kind) {}

    Kind kind_;
    std::uint64_t uint_ = 0; // kUint, and kBool as 0 or 1
    std::int64_t int_ = 0;
    double decimal_ = 0;
    int digits_ = 0;
    std::string string_;
    std::vector<std::string> keys_; // kObject: one per item
    std::vector<JsonValue> items_;

    friend void WriteJson(const JsonValue& value, JsonWriter* out);
};

void WriteJson(const JsonValue& value, JsonWriter* out);

} // namespace zebavi::tool
