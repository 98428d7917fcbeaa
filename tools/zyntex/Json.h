#ifndef ZYNTEX_JSON_H
#define ZYNTEX_JSON_H

#include <string>
#include <vector>

namespace zyntex {

// Builds one JSON text. Keys and values are appended in order; commas and
// nesting are tracked, so callers only open, add and close.
class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // Inside an object: the key of the next value.
    JsonWriter& Key(const std::string& key);
    JsonWriter& String(const std::string& value);
    JsonWriter& Number(long long value);
    // Non-finite numbers have no JSON form and are written as null.
    JsonWriter& Number(double value);
    // A single-precision value with the digits it really has (50, not
    // 50.0000007); non-finite values as null.
    JsonWriter& Number(float value);
    JsonWriter& Bool(bool value);
    JsonWriter& Null();

    const std::string& Text() const { return m_text; }

private:
    void BeforeValue();

    std::string m_text;
    // One entry per open object or array: whether it holds a value yet.
    std::vector<bool> m_hasValue;
    bool m_afterKey = false;
};

// Text as a JSON string literal. Bytes that are not valid UTF-8 become
// U+FFFD so the result is always valid JSON.
std::string JsonQuote(const std::string& text);

}  // namespace zyntex

#endif
