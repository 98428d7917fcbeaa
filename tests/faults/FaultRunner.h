#ifndef FAULT_RUNNER_H
#define FAULT_RUNNER_H

// Runs an operation once for every allocation it makes, that allocation
// failing: N = 1, 2, ... until a run completes without reaching N. Long
// operations stride, but every allocation site (calling address) of the
// complete run is failed at least once, at its first call.

#include <functional>
#include <string>

namespace faults {

// The operation: prepares what it needs, calls window.Open() just before
// the call under test and window.Close() just after, then checks the result
// (outside the window, where allocations are neither counted nor failed).
class Window {
public:
    void Open();
    void Close();
    long long failAt = 0;
    bool record = false;
    long long counted = 0;
};

using Operation = std::function<void(Window&)>;

struct Coverage {
    long long points = 0;  // allocations of a complete run: the injection points
    long long runs = 0;    // runs with a failure injected
    long long sites = 0;   // distinct calling addresses among the points
};

// Every point when the operation makes at most `everyUpTo` allocations (or
// when ZYN_FAULTS_FULL is set in the environment); beyond, about
// `everyUpTo` points evenly spread plus the first call of every site.
Coverage RunAtEveryAllocation(const std::string& name, const Operation& operation, long long everyUpTo = 400);

}  // namespace faults

#endif
