#ifndef ZYNTEX_COMMANDS_H
#define ZYNTEX_COMMANDS_H

#include <string>
#include <vector>

#include "Arguments.h"

namespace zyntex {

// Exit codes: 0 success, 1 some input or output failed, 2 wrong usage.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct Command {
    const char* name;
    const char* usage;    // after "zyntex NAME "
    const char* summary;  // one line
    const char* details;  // shown by --help, may be empty
    std::vector<OptionSpec> options;
    int (*run)(const Arguments& arguments);
};

const std::vector<Command>& CommandTable();

// Prints "zyntex: message" on standard error and answers kExitUsage.
int UsageError(const std::string& message);
// The -j value, 1 when absent; false after printing an error.
bool JobCount(const Arguments& arguments, unsigned int& threads);

// One per command group.
int RunInfo(const Arguments& arguments);
int RunCheck(const Arguments& arguments);
int RunConvert(const Arguments& arguments);
int RunCube(const Arguments& arguments);
int RunVolume(const Arguments& arguments);
int RunArray(const Arguments& arguments);
int RunExtract(const Arguments& arguments);
int RunFrames(const Arguments& arguments);
int RunPreview(const Arguments& arguments);

}  // namespace zyntex

#endif
