#ifndef ZYN_VIZ_PIXEL_IMAGE_ANIMATION_H
#define ZYN_VIZ_PIXEL_IMAGE_ANIMATION_H

#include <atomic>
#include <vector>

#include "ZYNBaseUnknown.h"
#include "ZYNListPtrZYNPixelImage.h"
#include "ZYNPixelImage.h"
#include "ZYNVisTextureObjectsExport.h"

// A sequence of frames of one fixed size with the timing a player needs: one
// delay shared by every frame, a delay after the last iteration and a number
// of iterations. The MNG loader stores both delays in milliseconds. Each frame
// also keeps the frame delay in force when it was added, since an animation
// may change its pace from frame to frame.
//
// The animation holds one reference on each frame; frames may be shared with
// other holders (a copy of an animation holds the very same frame objects).
class ZYN_TEXOBJ_API ZYNVizPixelImageAnimation : public ZYNBaseUnknown {
public:
    ZYNVizPixelImageAnimation(int width, int height);
    // Shares the source's frames, each with one more reference.
    ZYNVizPixelImageAnimation(const ZYNVizPixelImageAnimation& other);
    ZYNVizPixelImageAnimation& operator=(const ZYNVizPixelImageAnimation& other);

    ZYNMetaClass* GetMetaObject() const override;
    const char* IsA() const override;
    int IsAKindOf(const char* name) const override;

    // Appends the image, cropped to its top-left width x height part when
    // larger, or pasted at the top-left of a new image of the animation's
    // size (same format, black elsewhere) when smaller. The caller keeps its
    // own reference. A null image, or a crop or pad that cannot be made,
    // leaves the animation unchanged.
    void AddFrame(ZYNPixelImage* image);

    // Position from 1; borrowed (no reference added); null outside 1 to the count.
    ZYNPixelImage* GetFrame(unsigned int index);
    const ZYNPixelImage* GetFrame(unsigned int index) const;
    unsigned int GetFramesCount() const;
    // The animation's own list, null before the first frame; do not delete it.
    ZYNListPtrZYNPixelImage* GetFrameList();

    void GetFrameDelay(float& delay);
    void SetFrameDelay(float delay);
    // The frame delay in force when the frame at index (from 1) was added;
    // 1 when there is such a frame, 0 (delay untouched) otherwise.
    int GetFrameDelay(unsigned int index, float& delay) const;
    void GetIterationMax(unsigned int& count);
    void SetIterationMax(unsigned int count);
    void GetTermDelay(float& delay);
    void SetTermDelay(float delay);

    virtual void GetSize(int& width, int& height) const;

    static ZYNMetaClass* MetaObject();
    static const char* ClassName();
    static const ZYNGUID& ClassId();
    static ZYNBaseUnknown* CreateItself();

protected:
    ~ZYNVizPixelImageAnimation() override;

private:
    void ShareFramesOf(const ZYNVizPixelImageAnimation& other);
    // Makes sure one more delay can be recorded without a failing allocation.
    bool RoomForOneMoreDelay();
    void ReleaseFrames();

    int m_width;
    int m_height;
    float m_frameDelay;
    ZYNListPtrZYNPixelImage* m_frameList;
    // One entry per frame of m_frameList, in the same order.
    std::vector<float> m_frameDelays;
    unsigned int m_iterationMax;
    float m_termDelay;

    static std::atomic<ZYNMetaClass*> meta_object;
};

#endif
