/*
 * Sorts a command line into positional arguments and options in one pass of the constructor, which
 * also rejects unknown options and wrong counts. Value and Number only look up the strings kept
 * there, so text that is not a number is reported when Number is called, not while parsing.
 */
#include "support/arguments.h"

#include "support/tool_error.h"

namespace zebavi::tool {

Arguments::Arguments(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                     std::size_t minPositional, std::size_t maxPositional) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" count as positional, and so does everything after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "-") {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg[1] != '-') throw UsageError("unknown option " + arg);
        std::string name = arg.substr(2);
        std::string value;
        bool hasInlineValue = false;
        // Only the first '=' splits, so --name=a=b gives "a=b"; --name= gives an empty value that
        // still counts as given.
        if (const auto eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasInlineValue = true;
        }
        const OptionSpec* known = nullptr;
        for (const auto& option : options)
            if (name == option.name) known = &option;
        if (known == nullptr) throw UsageError("unknown option --" + name);
        // The next argument is taken whatever it looks like, even when it starts with "--".
        if (known->takesValue && !hasInlineValue) {
            if (i + 1 >= args.size()) throw UsageError("option --" + name + " needs a value");
            value = args[++i];
        } else if (!known->takesValue && hasInlineValue) {
            throw UsageError("option --" + name + " takes no value");
        }
        given_.insert(name);
        // A repeated option keeps its last value; a flag stores an empty one.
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
    // Ten digits hold the largest 32-bit number, 4294967295, and cannot overflow the 64-bit sum
    // before it is compared with max.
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
