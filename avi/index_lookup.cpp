/*
 * Answers "the n-th entry whose masked id equals a key" without rescanning the index. Both public
 * lookups run the same routine with their own table and mask: it tries the positions gathered so
 * far, then files further entries from `covered` on until the answer turns up or the entries end.
 * The tables keep positions only, so entries already covered must keep their ids and places
 * between calls.
 */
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

bool IndexLookup::Find(Table& table, const AVIINDEXENTRY* entries, std::uint32_t count,
                       std::uint32_t mask, std::uint32_t key, std::uint32_t n,
                       std::uint32_t* position) noexcept {
    const auto found = table.positions.find(key);
    if (found != table.positions.end() && n < found->second.size()) {
        *position = found->second[n];
        return true;
    }
    if (table.covered >= count) return false;
    try {
        // Streams interleave: the lists of the last two keys are kept at hand
        // (the map's nodes do not move), so that most entries cost no hashing.
        std::uint32_t keys[2] = {};
        std::vector<std::uint32_t>* lists[2] = {nullptr, nullptr};
        for (std::uint32_t i = table.covered; i < count; ++i) {
            const std::uint32_t k = entries[i].ckid & mask;
            std::vector<std::uint32_t>* list;
            // The null test matters because 0 is a possible key and the `keys` slots start at 0.
            if (lists[0] != nullptr && keys[0] == k) {
                list = lists[0];
            } else if (lists[1] != nullptr && keys[1] == k) {
                list = lists[1];
            } else {
                list = &table.positions[k];
                keys[1] = keys[0];
                lists[1] = lists[0];
                keys[0] = k;
                lists[0] = list;
            }
            list->push_back(i);
            if (k == key && list->size() > n) {
                // Entry i is already filed, so the next call resumes after it. With prefixes 00,
                // 01, 00 and n = 1 for 00, the answer is position 2 and `covered` becomes 3.
                table.covered = i + 1;
                *position = i;
                return true;
            }
        }
        table.covered = count;
        return false;
    } catch (const std::bad_alloc&) {
        // Entries may have been filed past the old `covered`; resuming from there would list them
        // twice and shift every later n, so the table starts over empty.
        table.positions.clear();
        table.covered = 0;
        return Scan(entries, count, mask, key, n, position);
    }
}

bool IndexLookup::FindByPrefix(const AVIINDEXENTRY* entries, std::uint32_t count,
                               std::uint16_t prefix, std::uint32_t n,
                               std::uint32_t* position) noexcept {
    return Find(byPrefix_, entries, count, kPrefixMask, prefix, n, position);
}

bool IndexLookup::FindById(const AVIINDEXENTRY* entries, std::uint32_t count, FOURCC id,
                           std::uint32_t n, std::uint32_t* position) noexcept {
    return Find(byId_, entries, count, kIdMask, id, n, position);
}

} // namespace zebavi::avi
