// A small streaming JSON writer: objects, arrays, strings with the escapes
// JSON needs (and every byte that is not well-formed UTF-8 replaced by
// U+FFFD, so that the text is valid JSON), integers and decimals. Commas and nesting are tracked,
// so the caller only says what comes next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zebavi::tool {

class JsonWriter {
  public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next member of the enclosing object.
    void Key(const std::string& name);
    void String(const std::string& value);
    void Int(std::int64_t value);
    void Uint(std::uint64_t value);
    // A decimal with the given digits after the point.
    void Decimal(double value, int digits);
    void Bool(bool value);
    void Null();

    // The text written so far.
    [[nodiscard]] const std::string& Text() const noexcept { return out_; }

  private:
    void BeforeValue();
    void Quote(const std::string& text);

    std::string out_;
    // One entry per open object or array: true once it holds a value.
    std::vector<bool> hasValue_;
    bool afterKey_ = false;
};

} // namespace zebavi::tool
