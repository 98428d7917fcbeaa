#include "ZYNUnicodeString.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A copy of length bytes of text, terminated; null when too long or memory is short.
char* CopyBytes(const char* text, std::size_t length) {
    if (length >= static_cast<std::size_t>(INT_MAX)) return nullptr;
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (!copy) return nullptr;
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Length of the well-formed UTF-8 sequence starting at p, or 0 when the
// bytes there do not form one.
int SequenceLength(const unsigned char* p, const unsigned char* end) {
    unsigned char lead = p[0];
    int length;
    unsigned int codePoint;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (end - p < length) return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0u) != 0x80u) return 0;
        codePoint = (codePoint << 6) | (p[i] & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are malformed.
    if ((length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000) || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

ZYNUnicodeString::ZYNUnicodeString() : m_text(nullptr), m_length(0) {}

ZYNUnicodeString::ZYNUnicodeString(const char* text) : m_text(nullptr), m_length(0) { *this = text; }

ZYNUnicodeString::ZYNUnicodeString(const ZYNUnicodeString& other) : m_text(nullptr), m_length(0) {
    if (other.m_length) {
        m_text = CopyBytes(other.m_text, static_cast<std::size_t>(other.m_length));
        if (m_text) m_length = other.m_length;
    }
}

ZYNUnicodeString& ZYNUnicodeString::operator=(const ZYNUnicodeString& other) {
    if (this != &other) *this = other.CastToCharPtr();
    return *this;
}

ZYNUnicodeString& ZYNUnicodeString::operator=(const char* text) {
    char* copy = nullptr;
    int length = 0;
    if (text && *text) {
        std::size_t size = std::strlen(text);
        copy = CopyBytes(text, size);
        if (copy) length = static_cast<int>(size);
    }
    std::free(m_text);
    m_text = copy;
    m_length = length;
    return *this;
}

ZYNUnicodeString::~ZYNUnicodeString() { std::free(m_text); }

int ZYNUnicodeString::GetLengthInByte() const { return m_length; }

int ZYNUnicodeString::GetLengthInChar() const {
    if (!m_text) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_text);
    const unsigned char* end = p + m_length;
    int count = 0;
    while (p < end) {
        int length = SequenceLength(p, end);
        p += length ? length : 1;
        ++count;
    }
    return count;
}

int ZYNUnicodeString::FindPosition(const char* text, int start) const {
    if (!text || start < 0 || start > m_length) return -1;
    const char* haystack = CastToCharPtr();
    const char* found = std::strstr(haystack + start, text);
    return found ? static_cast<int>(found - haystack) : -1;
}

int ZYNUnicodeString::SearchSubString(const char* text, int start, int mode) const {
    if (mode != 1) return FindPosition(text, start);
    if (!text || start < 0 || start > m_length) return -1;
    std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(m_length - start)) return -1;
    return std::memcmp(CastToCharPtr() + start, text, length) == 0 ? 0 : -1;
}

const char* ZYNUnicodeString::CastToCharPtr() const { return m_text ? m_text : ""; }

bool ZYNUnicodeString::operator==(const ZYNUnicodeString& other) const {
    return m_length == other.m_length && std::memcmp(CastToCharPtr(), other.CastToCharPtr(), m_length) == 0;
}
