#ifndef FAULT_INJECTION_H
#define FAULT_INJECTION_H

// Allocation failure on demand for the whole process. The test binary
// replaces malloc, calloc, realloc, posix_memalign and every global operator
// new; while armed, each call is counted and call number failAt (from 1)
// fails, once. Disarmed, every call goes straight to the real allocator.
// Only the thread that armed counts and fails: a thread the library starts
// allocates for its own start (in the sanitizers' runtime and the C
// library), where no program can handle a failure.

namespace faults {

// Starts counting; failAt 0 lets every allocation succeed. With recordSites
// the caller of each allocation is kept (up to the first million).
void Arm(long long failAt, bool recordSites);
// Stops counting; the number of allocations made while armed.
long long Disarm();
// Whether the armed failure was reached.
bool FailureInjected();
// The calling address of allocation k (from 1) of the last recording run;
// null past what was recorded.
const void* SiteOf(long long k);

}  // namespace faults

#endif
