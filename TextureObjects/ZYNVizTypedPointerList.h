#ifndef ZYN_VIZ_TYPED_POINTER_LIST_H
#define ZYN_VIZ_TYPED_POINTER_LIST_H

#include "ZYNRawCollPV.h"

// Pointers to T over the raw collection, positions from 1. The list takes
// and gives up no reference: whoever fills it keeps the counts.
template <class T>
class ZYNVizTypedPointerList : public ZYNRawCollPV {
public:
    using Element = T;

    explicit ZYNVizTypedPointerList(int initialCapacity = 0) : ZYNRawCollPV(initialCapacity) {}
    ZYNVizTypedPointerList(const ZYNVizTypedPointerList& other) : ZYNRawCollPV(other) {}
    ~ZYNVizTypedPointerList() override {}

    ZYNVizTypedPointerList& operator=(const ZYNVizTypedPointerList& other) {
        if (this != &other) ZYNRawCollPV::operator=(other);
        return *this;
    }
    int operator!=(const ZYNVizTypedPointerList& other) const { return ZYNRawCollPV::operator!=(other); }
    int operator==(const ZYNVizTypedPointerList& other) const { return !ZYNRawCollPV::operator!=(other); }

    T*& operator[](int position) { return reinterpret_cast<T*&>(ZYNRawCollPV::operator[](position)); }
    T* operator[](int position) const { return static_cast<T*>(ZYNRawCollPV::operator[](position)); }

    int Append(T* element) { return ZYNRawCollPV::Append(element); }
    void RemoveAll(ZYNCollec::MemoryHandling handling) { ZYNRawCollPV::RemoveAll(handling); }
    int RemovePosition(int position, unsigned int count) { return ZYNRawCollPV::RemovePosition(position, count); }
    int RemovePosition(int position) { return ZYNRawCollPV::RemovePosition(position); }
    int Size() const { return ZYNRawCollPV::Size(); }
    int Swap(int first, int second) { return ZYNRawCollPV::Swap(first, second); }
};

#endif
