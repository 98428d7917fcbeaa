#ifndef ZYN_STRING_H
#define ZYN_STRING_H

#include "ZYNSystemExport.h"

// A narrow text, such as a file-format name.
class ZYN_SYSTEM_API ZYNString {
public:
    ZYNString();
    ZYNString(const char* text);  // null gives the empty string
    ZYNString(const ZYNString& other);
    ZYNString& operator=(const ZYNString& other);
    ~ZYNString();

    // 0 when equal (byte for byte), negative or positive as strcmp orders them.
    int Compare(const char* text) const;
    int GetLength() const;
    const char* CastToCharPtr() const;

private:
    char* m_text;
    int m_length;
};

#endif
