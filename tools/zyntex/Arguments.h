#ifndef ZYNTEX_ARGUMENTS_H
#define ZYNTEX_ARGUMENTS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zyntex {

// One option a command accepts: "--long" and, when not empty, "-s".
struct OptionSpec {
    const char* longName;   // without the dashes, e.g. "format"
    const char* shortName;  // one letter, or "" for none
    bool takesValue;
    const char* valueName;  // shown in the help, e.g. "FMT"
    const char* help;
};

// The command line of one subcommand after parsing: options by long name
// (flags map to "") and the positional arguments in order.
class Arguments {
public:
    // Parses argv[first..argc). "--" ends the options; "--name=value",
    // "-o value" and "-ovalue" are all accepted. Answers false with error set on an
    // unknown option or a missing value.
    bool Parse(int argc, char** argv, int first, const std::vector<OptionSpec>& specs, std::string& error);

    bool Has(const std::string& name) const;
    std::optional<std::string> Value(const std::string& name) const;
    const std::vector<std::string>& Positionals() const { return m_positionals; }

private:
    std::map<std::string, std::string> m_options;
    std::vector<std::string> m_positionals;
};

// A whole decimal number within [low, high]; nothing else.
bool ParseInteger(const std::string& text, long long low, long long high, long long& value);

}  // namespace zyntex

#endif
