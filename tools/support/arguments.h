// The command line of one command: positional arguments and options in the
// usual Unix forms (--name VALUE, --name=VALUE, --flag; "--" ends options).
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace zebavi::tool {

struct OptionSpec {
    const char* name; // without the leading "--"
    bool takesValue;
};

class Arguments {
  public:
    // Throws UsageError for an unknown option, a missing value, or a count
    // of positional arguments outside [minPositional, maxPositional].
    Arguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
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
