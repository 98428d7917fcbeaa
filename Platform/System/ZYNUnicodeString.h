#ifndef ZYN_UNICODE_STRING_H
#define ZYN_UNICODE_STRING_H

#include <cstddef>

#include "ZYNSystemExport.h"

// A text held as UTF-8. Lengths and positions are in bytes unless the name
// says characters, so that positions found can index the narrow text.
class ZYN_SYSTEM_API ZYNUnicodeString {
public:
    ZYNUnicodeString();
    ZYNUnicodeString(const char* text);  // null gives the empty string
    ZYNUnicodeString(const ZYNUnicodeString& other);
    ZYNUnicodeString& operator=(const ZYNUnicodeString& other);
    ZYNUnicodeString& operator=(const char* text);
    ~ZYNUnicodeString();

    int GetLengthInByte() const;
    // Number of code points; a malformed byte counts as one.
    int GetLengthInChar() const;

    // Byte offset of the first occurrence of text at or after the byte offset
    // start, or -1 when there is none (or start is outside the string).
    int FindPosition(const char* text, int start) const;

    // Mode 1: 0 when the string, from the byte offset start, begins with
    // text; -1 otherwise. Mode 0: as FindPosition.
    int SearchSubString(const char* text, int start, int mode) const;

    // The narrow text; never null, always terminated.
    const char* CastToCharPtr() const;

    bool operator==(const ZYNUnicodeString& other) const;

private:
    char* m_text;
    int m_length;
};

#endif
