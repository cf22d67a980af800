/*
 * Appends JSON to one string without spaces or line breaks, placing the commas itself. A stack
 * holds one flag for each open object or array, telling whether it already has a member, and a
 * second flag marks a key still waiting for its value. Callers must pair each Begin with its End
 * and follow each Key with one value.
 */
#include "formats/json_writer.h"

#include <cmath>
#include <cstdio>

namespace zebavi::tool {

// In an object, the first Key adds no comma but sets the flag, its value only clears afterKey_,
// and the second Key adds the comma: {"a":1,"b":2}. At the top level the stack is empty and
// nothing is added.
void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasValue_.empty()) {
        if (hasValue_.back()) out_ += ',';
        hasValue_.back() = true;
    }
}

namespace {

// The length of the well-formed UTF-8 sequence at text[at] (RFC 3629: no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // The narrowed ranges shut out E0 9F (overlong), ED A0 (a surrogate), F0 8F (overlong) and
        // F4 90 (past U+10FFFF).
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length test runs first, so a sequence cut off by the end of the text is refused before
    // its missing bytes are read.
    if (text.size() - at < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

} // namespace

void JsonWriter::Quote(const std::string& text) {
    out_ += '"';
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            // Well-formed UTF-8 as it is; any other byte becomes U+FFFD, so
            // that the output is valid JSON text.
            const std::size_t length = Utf8Length(text, at);
            // One bad byte is replaced at a time: a text ending in E2 82 gives two U+FFFD, as
            // neither byte forms a sequence.
            if (length == 0) {
                out_ += "\xEF\xBF\xBD";
            } else {
                out_.append(text, at, length);
                // The loop's own ++at steps over the last byte.
                at += length - 1;
            }
            continue;
        }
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
    // Must precede the push, so that the comma and flag go to the enclosing level and not to the
    // new one.
    BeforeValue();
    out_ += '{';
    hasValue_.push_back(false);
}

void JsonWriter::EndObject() {
    out_ += '}';
    // The enclosing level's flag is on top again, already set by the Begin call, so a following
    // sibling gets its comma.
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
    // Set only after BeforeValue(), which would otherwise take the key for a value and leave out
    // the comma.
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
    // JSON has no form for NaN or infinity. The null still counts as the value, so separators stay
    // right.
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
