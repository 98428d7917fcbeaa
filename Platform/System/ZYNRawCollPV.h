#ifndef ZYN_RAW_COLL_PV_H
#define ZYN_RAW_COLL_PV_H

#include "ZYNSystemExport.h"

namespace ZYNCollec {
// What RemoveAll does with the collection's storage. The pointees are never
// touched: the collection holds untyped pointers.
enum MemoryHandling : int {
    KeepMemory = 0,  // keep the storage for later appends
    FreeMemory = 1,  // give the storage back
};
}  // namespace ZYNCollec

// A growable array of untyped pointers. Positions run from 1 to Size().
class ZYN_SYSTEM_API ZYNRawCollPV {
public:
    explicit ZYNRawCollPV(int initialCapacity = 0);
    ZYNRawCollPV(const ZYNRawCollPV& other);
    ZYNRawCollPV& operator=(const ZYNRawCollPV& other);
    virtual ~ZYNRawCollPV();

    // 1 when appended, 0 when storage could not grow.
    int Append(void* element);

    // Position from 1. Outside 1 to Size() the non-const form gives a
    // reference to a null slot that belongs to no position, the const form null.
    void*& operator[](int position);
    void* operator[](int position) const;

    // 1 when removed, 0 when the position is out of range. The two-argument
    // form removes count elements from position on (clipped to the end).
    int RemovePosition(int position);
    int RemovePosition(int position, unsigned int count);
    void RemoveAll(ZYNCollec::MemoryHandling handling);

    // 1 when both positions exist and were exchanged, 0 otherwise.
    int Swap(int first, int second);

    // Nonzero when the collections differ in size or in any pointer.
    int operator!=(const ZYNRawCollPV& other) const;

    int Size() const;

private:
    int Reserve(int capacity);

    void** m_elements;
    int m_size;
    int m_capacity;
    void* m_outOfRange;
};

#endif
