// The command line of one command: positional arguments and options in the
// usual Unix forms (--name VALUE, --name=VALUE, --flag, -x, -x VALUE; "--"
// ends options; "-" alone is a positional argument: standard input or
// output). Each option is described once, in a table that the parsing and
// the command's --help both read.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace zebavi::tool {

struct OptionSpec {
    const char* name;      // without the leading "--"
    char shortName;        // the letter of "-x", or 0
    const char* valueName; // "N" in "--count N"; null for a flag
    const char* fallback;  // what applies when it is not given, for --help; null: nothing
    const char* help;      // one line for --help
    [[nodiscard]] bool TakesValue() const noexcept { return valueName != nullptr; }
};

class Arguments {
  public:
    // Throws UsageError for an unknown option, a missing value, or a count
    // of positional arguments outside [minPositional, maxPositional].
    Arguments(const std::vector<std::string>& args, std::span<const OptionSpec> options,
              std::size_t minPositional, std::size_t maxPositional);

    [[nodiscard]] const std::vector<std::string>& Positional() const noexcept {
        return positional_;
    }
    [[nodiscard]] bool Has(const std::string& name) const { return given_.count(name) != 0; }
    // The option's value, or fallback when it was not given.
    [[nodiscard]] std::string Value(const std::string& name, const std::string& fallback) const;
    // The option's value as an unsigned number of at most max; throws
    // UsageError when it is not one.
    [[nodiscard]] std::uint32_t Number(const std::string& name, std::uint32_t fallback,
                                       std::uint32_t max) const;

  private:
    std::vector<std::string> positional_;
    std::map<std::string, std::string> values_;
    std::set<std::string> given_;
};

} // namespace zebavi::tool
