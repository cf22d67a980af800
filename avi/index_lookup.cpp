#include "avi/index_lookup.h"

#include <new>

namespace zebavi::avi {

namespace {

constexpr std::uint32_t kPrefixMask = 0x0000FFFFu;
constexpr std::uint32_t kIdMask = 0xFFFFFFFFu;

} // namespace

bool IndexLookup::Scan(const AVIINDEXENTRY* entries, std::uint32_t count, std::uint32_t mask,
                       std::uint32_t key, std::uint32_t n, std::uint32_t* position) noexcept {
    std::uint32_t seen = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if ((entries[i].ckid & mask) != key) continue;
        if (seen == n) {
            *position = i;
            return true;
        }
        ++seen;
    }
    return false;
}

bool IndexLookup::Build(Table& table, const AVIINDEXENTRY* entries, std::uint32_t count,
                        std::uint32_t mask) noexcept {
    try {
        table.clear();
        std::vector<std::uint32_t>* last = nullptr; // runs of one id are common
        std::uint32_t lastKey = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t key = entries[i].ckid & mask;
            if (last == nullptr || key != lastKey) {
                last = &table[key];
                lastKey = key;
            }
            last->push_back(i);
        }
        return true;
    } catch (const std::bad_alloc&) {
        table.clear();
        return false;
    }
}

bool IndexLookup::Find(const Table& table, std::uint32_t key, std::uint32_t n,
                       std::uint32_t* position) noexcept {
    const auto it = table.find(key);
    if (it == table.end() || n >= it->second.size()) return false;
    *position = it->second[n];
    return true;
}

bool IndexLookup::FindByPrefix(const AVIINDEXENTRY* entries, std::uint32_t count,
                               std::uint16_t prefix, std::uint32_t n,
                               std::uint32_t* position) noexcept {
    if (!prefixBuilt_) prefixBuilt_ = Build(byPrefix_, entries, count, kPrefixMask);
    if (!prefixBuilt_) return Scan(entries, count, kPrefixMask, prefix, n, position);
    return Find(byPrefix_, prefix, n, position);
}

bool IndexLookup::FindById(const AVIINDEXENTRY* entries, std::uint32_t count, FOURCC id,
                           std::uint32_t n, std::uint32_t* position) noexcept {
    if (!idBuilt_) idBuilt_ = Build(byId_, entries, count, kIdMask);
    if (!idBuilt_) return Scan(entries, count, kIdMask, id, n, position);
    return Find(byId_, id, n, position);
}

void IndexLookup::Appended(const AVIINDEXENTRY& entry, std::uint32_t position) noexcept {
    // A table that cannot take the entry is dropped and built again when next needed.
    if (prefixBuilt_) {
        try {
            byPrefix_[entry.ckid & kPrefixMask].push_back(position);
        } catch (const std::bad_alloc&) {
            byPrefix_.clear();
            prefixBuilt_ = false;
        }
    }
    if (idBuilt_) {
        try {
            byId_[entry.ckid].push_back(position);
        } catch (const std::bad_alloc&) {
            byId_.clear();
            idBuilt_ = false;
        }
    }
}

} // namespace zebavi::avi
