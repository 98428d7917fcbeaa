#ifndef ZYN_VIS_TEXTURE_OBJECTS_H
#define ZYN_VIS_TEXTURE_OBJECTS_H

// Composite textures, their DDS reader and writer, and the MNG loader.
// Every function answering an object gives it with one reference that
// belongs to the caller, who gives it up with Release.

#include "ZYNViz.h"
#include "ZYNVisTextureObjectsExport.h"

#include "ZYNListPtrZYNVizFacePixelImage.h"
#include "ZYNListPtrZYNVizMipMapPixelImage.h"
#include "ZYNListPtrZYNVizSlicePixelImage.h"
#include "ZYNVizCubicEnvMap.h"
#include "ZYNVizCubicEnvMapWithMipMap.h"
#include "ZYNVizFacePixelImage.h"
#include "ZYNVizFaceWithMipMap.h"
#include "ZYNVizMipMapGenerator.h"
#include "ZYNVizMipMapPixelImage.h"
#include "ZYNVizPixelImageAnimation.h"
#include "ZYNVizSlicePixelImage.h"
#include "ZYNVizSliceWithMipMap.h"
#include "ZYNVizTextureWithMipMap.h"
#include "ZYNVizVolumeTexture.h"
#include "ZYNVizVolumeTextureWithMipMap.h"

extern "C" {

// A texture read from a DDS file whose path ends in ".dds" or ".DDS", or
// null. With keepModifiable 0 the texture comes locked read-only.
ZYN_TEXOBJ_API ZYNTexturePixelImage* CreateTextureFromDDSFile(const ZYNUnicodeString& path, int keepModifiable);
// The same from DDS bytes in memory; the buffer is only read.
ZYN_TEXOBJ_API ZYNTexturePixelImage* CreateTextureFromDDSBuffer(unsigned char* buffer, int size,
                                                                int keepModifiable);

// S_OK or E_FAIL. A file that cannot be written completely gives E_FAIL.
ZYN_TEXOBJ_API HRESULT SaveTextureIntoDDSFile(const ZYNUnicodeString& path, ZYNTexturePixelImage* texture);
// On S_OK, *buffer is a new block of the C heap (malloc, or for a large file
// posix_memalign with huge-page advice) holding exactly the *size bytes of a
// DDS file; the caller frees it with free(). On E_FAIL nothing is handed out.
ZYN_TEXOBJ_API HRESULT SaveTextureIntoDDSBuffer(ZYNTexturePixelImage* texture, unsigned char** buffer,
                                                int* size);

// An animation read from an MNG file (or a lone PNG) whose path ends in
// ".mng" or ".MNG", or null.
ZYN_TEXOBJ_API ZYNVizPixelImageAnimation* CreateAnimationFromMNGFile(const ZYNUnicodeString& path);
ZYN_TEXOBJ_API ZYNVizAnimatedTexture* CreateAnimatedTextureFromMNGFile(const ZYNUnicodeString& path);

// A new plain copy of a composite's representative image (level 0, first
// slice or PositiveX face), decoded to RGB or RGBA when block-compressed;
// null when there is none.
ZYN_TEXOBJ_API ZYNPixelImage* CreateSimpleTextureFromComplexOne(ZYNTexturePixelImage* texture);

// Diagnostics for tools. Each runs the same reader as the loader above and
// answers 1 when the file loads; otherwise 0, with the first check that
// failed written to reason as one plain sentence ("the header says 65535 x
// 65535 pixels but the file holds 12 bytes of pixels"), cut to reasonSize
// bytes and always terminated. For MNG, a file whose reading stopped early
// but kept frames answers 1 and says why it stopped in reason.
ZYN_TEXOBJ_API int DiagnoseDDSFile(const ZYNUnicodeString& path, char* reason, int reasonSize);
ZYN_TEXOBJ_API int DiagnoseMNGFile(const ZYNUnicodeString& path, char* reason, int reasonSize);

}  // extern "C"

#endif
