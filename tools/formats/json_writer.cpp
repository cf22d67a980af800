/*
 * Appends JSON text to one string, while a stack with one entry per open object or array decides
 * where commas go. Values, names and opening brackets pass through BeforeValue first, and closing
 * brackets pop the stack. The caller must pair each Begin with its End and follow each Key with
 * one value.
 */
#include "formats/json_writer.h"

#include <cmath>
#include <cstdio>

namespace zebavi::tool {

void JsonWriter::BeforeValue() {
    // Key has already settled the comma for this member, so its value only clears the flag.
    // Outside any object or array the stack is empty and no comma is written either.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasValue_.empty()) {
        if (hasValue_.back()) out_ += ',';
        hasValue_.back() = true;
    }
}

void JsonWriter::Quote(const std::string& text) {
    out_ += '"';
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the test
        // below 0x20; as unsigned it is copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out_ += "\\\"";
            break;
        case '\\':
            out_ += "\\\\";
            break;
        case '\n':
            out_ += "\\n";
            break;
        case '\r':
            out_ += "\\r";
            break;
        case '\t':
            out_ += "\\t";
            break;
        default:
            if (u < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
                out_ += escaped;
            } else {
                out_ += c;
            }
        }
    }
    out_ += '"';
}

void JsonWriter::BeginObject() {
    BeforeValue();
    out_ += '{';
    hasValue_.push_back(false);
}

void JsonWriter::EndObject() {
    out_ += '}';
    hasValue_.pop_back();
}

void JsonWriter::BeginArray() {
    BeforeValue();
    out_ += '[';
    hasValue_.push_back(false);
}

void JsonWriter::EndArray() {
    out_ += ']';
    hasValue_.pop_back();
}

void JsonWriter::Key(const std::string& name) {
    BeforeValue();
    Quote(name);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::String(const std::string& value) {
    BeforeValue();
    Quote(value);
}

void JsonWriter::Int(std::int64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::Uint(std::uint64_t value) {
    BeforeValue();
    out_ += std::to_string(value);
}

void JsonWriter::Decimal(double value, int digits) {
    BeforeValue();
    // JSON has no way to write infinity or NaN as a number.
    if (!std::isfinite(value)) {
        out_ += "null";
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    out_ += text;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
}

} // namespace zebavi::tool
