#ifndef SHRINKING_FILE_H
#define SHRINKING_FILE_H

// A file that changes under its reader. The test binary replaces the
// platform's ZYNFOpen and ZYNFRead; while armed, every file opened for
// reading behaves as if it had been cut at byte `cut` after it was opened:
// its size and what ZYNFEof and ZYNFRemaining say stay those of the whole
// file (the reader's checks pass), but a read that reaches past the cut
// fails, or returns short with the bytes before the cut.

#include <cstddef>

namespace shrinking {

enum class Cut { FailingReads, ShortReads };

void Arm(long long cut, Cut how);
void Disarm();
// Reads refused or shortened since Arm.
long long CutReads();

}  // namespace shrinking

#endif
