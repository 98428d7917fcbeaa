#include "ZYNDDSRefusal.h"

#include <cstdarg>
#include <cstdio>

int ZYNDDSRefusal::Set(ZYNDDSRefusalCode refusalCode, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    SetV(refusalCode, format, arguments);
    va_end(arguments);
    return 0;
}

int ZYNDDSRefusal::SetV(ZYNDDSRefusalCode refusalCode, const char* format, std::va_list arguments) {
    if (code != ZYNDDSRefusalCode::None) return 0;
    code = refusalCode;
    std::vsnprintf(sentence, sizeof sentence, format, arguments);
    return 0;
}

void ZYNDDSRefusal::Clear() {
    code = ZYNDDSRefusalCode::None;
    sentence[0] = '\0';
}
