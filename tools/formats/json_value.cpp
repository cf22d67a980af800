/*
 * Builds a tree of JSON values through factory functions and walks it to drive a JsonWriter. A
 * factory sets the kind and the field that kind uses; the accessors read their field without
 * looking at the kind, so the caller must know which one applies. An object's names and values sit
 * in two parallel vectors that must stay equal in length.
 */
#include "formats/json_value.h"

#include <stdexcept>

namespace zebavi::tool {

JsonValue JsonValue::Uint(std::uint64_t value) {
    JsonValue v(Kind::kUint);
    v.uint_ = value;
    return v;
}

JsonValue JsonValue::Int(std::int64_t value) {
    JsonValue v(Kind::kInt);
    v.int_ = value;
    return v;
}

JsonValue JsonValue::Decimal(double value, int digits) {
    JsonValue v(Kind::kDecimal);
    v.decimal_ = value;
    v.digits_ = digits;
    return v;
}

JsonValue JsonValue::String(std::string value) {
    JsonValue v(Kind::kString);
    v.string_ = std::move(value);
    return v;
}

JsonValue JsonValue::Bool(bool value) {
    JsonValue v(Kind::kBool);
    v.uint_ = value ? 1 : 0;
    return v;
}

JsonValue JsonValue::Null() {
    return JsonValue(Kind::kNull);
}

JsonValue JsonValue::Array() {
    return JsonValue(Kind::kArray);
}

JsonValue JsonValue::Object() {
    return JsonValue(Kind::kObject);
}

// Equal names are not merged: a name added twice is written twice, while operator[] finds the
// first.
void JsonValue::Add(std::string key, JsonValue value) {
    keys_.push_back(std::move(key));
    items_.push_back(std::move(value));
}

// Meant for arrays, since an object needs a name for each item: WriteJson reads keys_[i] beside
// items_[i].
void JsonValue::Push(JsonValue value) {
    items_.push_back(std::move(value));
}

// Searches in the order of adding. The reference points into items_, so a later Add on this object
// may invalidate it. An array has no keys and throws as for a missing name.
const JsonValue& JsonValue::operator[](std::string_view key) const {
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return items_[i];
    throw std::logic_error("no member '" + std::string(key) + "'");
}

bool JsonValue::Has(std::string_view key) const noexcept {
    for (const std::string& k : keys_)
        if (k == key) return true;
    return false;
}

void WriteJson(const JsonValue& value, JsonWriter* out) {
    switch (value.kind_) {
    case JsonValue::Kind::kUint:
        out->Uint(value.uint_);
        break;
    case JsonValue::Kind::kInt:
        out->Int(value.int_);
        break;
    case JsonValue::Kind::kDecimal:
        out->Decimal(value.decimal_, value.digits_);
        break;
    case JsonValue::Kind::kString:
        out->String(value.string_);
        break;
    case JsonValue::Kind::kBool:
        out->Bool(value.uint_ != 0);
        break;
    case JsonValue::Kind::kNull:
        out->Null();
        break;
    case JsonValue::Kind::kArray:
        out->BeginArray();
        for (const JsonValue& item : value.items_)
            WriteJson(item, out);
        out->EndArray();
        break;
    case JsonValue::Kind::kObject:
        out->BeginObject();
        for (std::size_t i = 0; i < value.items_.size(); ++i) {
            // The name goes first, so that the writer puts no comma before the value.
            out->Key(value.keys_[i]);
            WriteJson(value.items_[i], out);
        }
        out->EndObject();
        break;
    }
}

} // namespace zebavi::tool
