// The exported DDS loading functions and their diagnostic twin. Each runs
// one ZYNVizDDSInterpreter over one source and releases it.

#include <cstdio>

#include "ZYNFile.h"
#include "ZYNVisTextureObjects.h"
#include "ZYNVizDDSInterpreter.h"
#include "ZYNVizDDSLayout.h"

namespace {

// ".dds" or ".DDS" ending the path, whatever it holds before.
bool HasDDSExtension(const ZYNUnicodeString& path, char* reason = nullptr, int reasonSize = 0) {
    return ZYNPathHasExtension(path, ".dds", ".DDS", reason, reasonSize) != 0;
}

// Copies text into reason, cut to reasonSize bytes and always terminated.
void WriteReason(const char* text, char* reason, int reasonSize) {
    if (!reason || reasonSize <= 0) return;
    std::snprintf(reason, static_cast<std::size_t>(reasonSize), "%s", text);
}

ZYNTexturePixelImage* Finish(ZYNTexturePixelImage* texture, int keepModifiable) {
    if (texture && keepModifiable == 0) texture->LockAsReadOnly();
    return texture;
}

}  // namespace

extern "C" {

ZYN_TEXOBJ_API ZYNTexturePixelImage* CreateTextureFromDDSFile(const ZYNUnicodeString& path, int keepModifiable) {
    if (!HasDDSExtension(path)) return nullptr;
    ZYNVizDDSInterpreter* interpreter = new ZYNVizDDSInterpreter();
    if (!interpreter) return nullptr;
    ZYNTexturePixelImage* texture = interpreter->ReadFromFile(path);
    interpreter->Release();
    return Finish(texture, keepModifiable);
}

ZYN_TEXOBJ_API ZYNTexturePixelImage* CreateTextureFromDDSBuffer(unsigned char* buffer, int size,
                                                                int keepModifiable) {
    if (!buffer || size < static_cast<int>(ZYNDDSSizes::Magic)) return nullptr;
    ZYNVizDDSInterpreter* interpreter = new ZYNVizDDSInterpreter();
    if (!interpreter) return nullptr;
    ZYNTexturePixelImage* texture = interpreter->ReadFromBuffer(buffer, static_cast<std::uint32_t>(size));
    interpreter->Release();
    return Finish(texture, keepModifiable);
}

ZYN_TEXOBJ_API int DiagnoseDDSFile(const ZYNUnicodeString& path, char* reason, int reasonSize) {
    WriteReason("", reason, reasonSize);
    if (!HasDDSExtension(path, reason, reasonSize)) return 0;
    ZYNVizDDSInterpreter* interpreter = new ZYNVizDDSInterpreter();
    if (!interpreter) {
        WriteReason("there is no memory for the reader", reason, reasonSize);
        return 0;
    }
    ZYNTexturePixelImage* texture = interpreter->ReadFromFile(path);
    // A file that loads says what the reader had to assume, if anything.
    WriteReason(texture ? interpreter->GetDescription().assumed : interpreter->GetReason(), reason, reasonSize);
    interpreter->Release();
    if (!texture) return 0;
    texture->Release();
    return 1;
}

}  // extern "C"
