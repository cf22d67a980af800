// Position tables over the chunk index: for each two-character prefix and for
// each whole id, the positions of the matching entries in index order. A
// table covers the entries from the first up to where a lookup last needed
// to look, and a lookup past that goes on from there: the first chunk of a
// large index is found without a pass over all of it, a walk in order costs
// one step per entry in all, and entries appended later are taken in the
// same way. A lookup that cannot use the tables (no memory) falls back to a
// scan, so the answers are always those of a scan.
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
    // The plain scan from the first entry, for when no tables can be had:
    // the n-th entry whose (ckid & mask) equals key.
    static bool Scan(const AVIINDEXENTRY* entries, std::uint32_t count, std::uint32_t mask,
                     std::uint32_t key, std::uint32_t n, std::uint32_t* position) noexcept;

  private:
    struct Table {
        std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> positions;
        std::uint32_t covered = 0; // entries [0, covered) are in the positions
    };

    // The n-th entry whose (ckid & mask) equals key, from the table, taking
    // entries into it from `covered` on until that entry or the end.
    static bool Find(Table& table, const AVIINDEXENTRY* entries, std::uint32_t count,
                     std::uint32_t mask, std::uint32_t key, std::uint32_t n,
                     std::uint32_t* position) noexcept;

    Table byPrefix_; // key: ckid & 0xFFFF
    Table byId_;     // key: ckid
};

} // namespace zebavi::avi
