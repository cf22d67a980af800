// A progress line for long runs ("make: frame 120 of 400"), drawn on stderr
// and rewritten in place, only when stderr is a terminal: piped or redirected
// output stays clean.
#pragma once

#include <cstdint>
#include <string>

namespace zebavi::tool {

class Progress {
  public:
    Progress(std::string label, std::uint64_t total);
    ~Progress(); // clears the line
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Reports that `done` of the total are finished; redraws at most a few
    // times per second.
    void Update(std::uint64_t done);
    // Clears the line; call before printing anything else to the terminal.
    void Done();

  private:
    std::string label_;
    std::uint64_t total_;
    bool enabled_;
    bool drawn_ = false;
    std::int64_t lastDrawMs_ = -1000;
};

} // namespace zebavi::tool
