/*
 * Sorts a command's arguments into positional ones and options in one pass, checking each option
 * against the table as it comes. Short forms are turned into the long name first, so that both
 * forms meet the same checks and share one key. Value and Number read what was stored; text is
 * checked as a number only when Number is called.
 */
#include "support/arguments.h"

#include "support/tool_error.h"

namespace zebavi::tool {
namespace {

const OptionSpec* FindOption(std::span<const OptionSpec> options, const std::string& name) {
    for (const auto& option : options)
        if (name == option.name) return &option;
    return nullptr;
}

} // namespace

Arguments::Arguments(const std::vector<std::string>& args, std::span<const OptionSpec> options,
                     std::size_t minPositional, std::size_t maxPositional) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "-") {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name;
        std::string value;
        bool hasInlineValue = false;
        if (arg[1] != '-') {
            // -x, or -xVALUE for an option that takes one
            for (const auto& option : options)
                if (option.shortName == arg[1]) name = option.name;
            // Flags cannot be run together: with flags a and b, -ab is refused. The empty name is
            // tested first, because the lookup's result is used without a null check.
            if (name.empty() || (arg.size() > 2 && !FindOption(options, name)->TakesValue()))
                throw UsageError("unknown option " + arg);
            if (arg.size() > 2) {
                value = arg.substr(2);
                hasInlineValue = true;
            }
        } else {
            name = arg.substr(2);
        }
        // Only the long form is split, at its first '=': --name=a=b gives the value a=b, while
        // -n=5 gives =5.
        if (const auto eq = name.find('='); arg[1] == '-' && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasInlineValue = true;
        }
        const OptionSpec* known = FindOption(options, name);
        if (known == nullptr) throw UsageError("unknown option --" + name);
        if (known->TakesValue() && !hasInlineValue) {
            if (i + 1 >= args.size()) throw UsageError("option --" + name + " needs a value");
            // The next argument is taken whatever it looks like, even -- or another option.
            value = args[++i];
        } else if (!known->TakesValue() && hasInlineValue) {
            throw UsageError("option --" + name + " takes no value");
        }
        given_.insert(name);
        // An option given twice keeps its last value. A flag is stored with an empty one, so Value
        // returns that and not the fallback.
        values_[name] = value;
    }
    if (positional_.size() < minPositional) throw UsageError("missing arguments");
    if (positional_.size() > maxPositional) throw UsageError("too many arguments");
}

std::string Arguments::Value(const std::string& name, const std::string& fallback) const {
    const auto found = values_.find(name);
    return found == values_.end() ? fallback : found->second;
}

std::uint32_t Arguments::Number(const std::string& name, std::uint32_t fallback,
                                std::uint32_t max) const {
    const auto found = values_.find(name);
    if (found == values_.end()) return fallback;
    const std::string& text = found->second;
    // Ten digits hold 4294967295, the largest 32-bit value, and cannot overflow the 64-bit sum
    // below. Leading zeros count towards the ten.
    if (text.empty() || text.size() > 10)
        throw UsageError("--" + name + " needs a number, not '" + text + "'");
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            throw UsageError("--" + name + " needs a number, not '" + text + "'");
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > max) throw UsageError("--" + name + " is at most " + std::to_string(max));
    return static_cast<std::uint32_t>(value);
}

} // namespace zebavi::tool
