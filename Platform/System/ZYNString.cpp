#include "ZYNString.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {
char* CopyText(const char* text, int& length) {
    length = 0;
    if (!text || !*text) return nullptr;
    std::size_t size = std::strlen(text);
    if (size >= static_cast<std::size_t>(INT_MAX)) return nullptr;
    char* copy = static_cast<char*>(std::malloc(size + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, size + 1);
    length = static_cast<int>(size);
    return copy;
}
}  // namespace

ZYNString::ZYNString() : m_text(nullptr), m_length(0) {}
ZYNString::ZYNString(const char* text) : m_text(CopyText(text, m_length)) {}
ZYNString::ZYNString(const ZYNString& other) : m_text(CopyText(other.m_text, m_length)) {}

ZYNString& ZYNString::operator=(const ZYNString& other) {
    if (this != &other) {
        int length;
        char* copy = CopyText(other.m_text, length);
        std::free(m_text);
        m_text = copy;
        m_length = length;
    }
    return *this;
}

ZYNString::~ZYNString() { std::free(m_text); }

int ZYNString::Compare(const char* text) const { return std::strcmp(CastToCharPtr(), text ? text : ""); }
int ZYNString::GetLength() const { return m_length; }
const char* ZYNString::CastToCharPtr() const { return m_text ? m_text : ""; }
