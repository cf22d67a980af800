// Failures of the zebavi tool: a command throws ToolError with the message
// that main prints as "zebavi: MESSAGE" before it exits with status 1, or
// UsageError for a command line it cannot use (status 2).
#pragma once

#include <stdexcept>
#include <string>

namespace zebavi::tool {

class ToolError : public std::runtime_error {
  public:
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

class UsageError : public ToolError {
  public:
    explicit UsageError(const std::string& message) : ToolError(message) {}
};

[[noreturn]] inline void Fail(const std::string& message) {
    throw ToolError(message);
}

} // namespace zebavi::tool
