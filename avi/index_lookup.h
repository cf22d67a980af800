// Position tables over the chunk index: for each two-character prefix and for
// each whole id, the positions of the matching entries in index order. Built
// by one pass over the entries on the first lookup of each kind, then kept up
// to date as entries are appended. A lookup that cannot use the tables (no
// memory) falls back to a scan, so the answers are always those of a scan.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "avi/index.h"

namespace zebavi::avi {

class IndexLookup {
  public:
    // Position of the n-th entry (from 0) whose first two id bytes are the
    // prefix (first character in the low byte); false when there is none.
    bool FindByPrefix(const AVIINDEXENTRY* entries, std::uint32_t count, std::uint16_t prefix,
                      std::uint32_t n, std::uint32_t* position) noexcept;
    // Position of the n-th entry (from 0) with exactly this id.
    bool FindById(const AVIINDEXENTRY* entries, std::uint32_t count, FOURCC id, std::uint32_t n,
                  std::uint32_t* position) noexcept;
    // Entry `position` has just been added at the end of the index.
    void Appended(const AVIINDEXENTRY& entry, std::uint32_t position) noexcept;

    // The plain scan from the first entry, for when no tables can be had:
    // the n-th entry whose (ckid & mask) equals key.
    static bool Scan(const AVIINDEXENTRY* entries, std::uint32_t count, std::uint32_t mask,
                     std::uint32_t key, std::uint32_t n, std::uint32_t* position) noexcept;

  private:
    using Table = std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>;

    static bool Build(Table& table, const AVIINDEXENTRY* entries, std::uint32_t count,
                      std::uint32_t mask) noexcept;
    static bool Find(const Table& table, std::uint32_t key, std::uint32_t n,
                     std::uint32_t* position) noexcept;

    Table byPrefix_; // key: ckid & 0xFFFF
    Table byId_;     // key: ckid
    bool prefixBuilt_ = false;
    bool idBuilt_ = false;
};

} // namespace zebavi::avi
