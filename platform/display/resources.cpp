/*
 * Keeps modules and their resources in two static handle tables: a module record lists resource
 * handles, and a resource record holds its owner's handle, its name and type, and its bytes. A
 * search goes through the module table first and then compares the listed resource records one by
 * one, inside the module's callback. Calls that take a resource handle go straight to the resource
 * table and check the owner there. Loading copies the bytes into a global block, and the lock and
 * free calls work on that block alone.
 */
#include "platform/display/resources.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/base/handle_table.h"

namespace zebavi {

namespace {

// A name or a type: a number (MAKEINTRESOURCE) or an upper-cased string.
struct ResourceName {
    std::uint16_t id = 0;
    std::string text;

    static ResourceName From(const char* name) {
        ResourceName result;
        const auto value = reinterpret_cast<std::uintptr_t>(name);
        // A number is told from an address by its value, and this must come before the loop:
        // MAKEINTRESOURCE(5) arrives as pointer value 5, which cannot be dereferenced.
        if (value <= 0xFFFF) {
            result.id = static_cast<std::uint16_t>(value);
            return result;
        }
        for (const char* p = name; *p != '\0'; ++p)
            result.text.push_back(*p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p);
        return result;
    }
    // Both members count, so the number 5 (id 5, no text) differs from the string "5" (id 0, text
    // "5").
    bool operator==(const ResourceName&) const = default;
};

struct Resource {
    HINSTANCE module = 0;
    ResourceName name;
    ResourceName type;
    std::vector<std::uint8_t> bytes;
};

struct Module {
    std::vector<HRSRC> resources;
};

// Lock order: modules before resources, never the other way round.
platform::HandleTable<Module>& Modules() {
    static platform::HandleTable<Module> table(platform::kKindModule);
    return table;
}

platform::HandleTable<Resource>& Resources() {
    static platform::HandleTable<Resource> table(platform::kKindResource);
    return table;
}

bool Matches(HRSRC handle, const ResourceName& name, const ResourceName& type) noexcept {
    bool match = false;
    Resources().With(handle,
                     [&](Resource& r) noexcept { match = r.name == name && r.type == type; });
    return match;
}

} // namespace

HINSTANCE CreateModule() noexcept {
    return Modules().Insert(Module{});
}

bool RegisterModuleResource(HINSTANCE module, const char* name, const char* type, const void* bytes,
                            std::uint32_t size) noexcept {
    if (name == nullptr || type == nullptr || (bytes == nullptr && size != 0)) return false;
    bool added = false;
    // The search for a duplicate and the insertion share one callback on the module. A return in
    // here only leaves the callback, with added still false.
    Modules().With(module, [&](Module& m) noexcept {
        try {
            Resource resource;
            resource.module = module;
            resource.name = ResourceName::From(name);
            resource.type = ResourceName::From(type);
            for (HRSRC existing : m.resources)
                if (Matches(existing, resource.name, resource.type)) return;
            const auto* first = static_cast<const std::uint8_t*>(bytes);
            resource.bytes.assign(first, first + size);
            // Growing the list may throw, so it happens before the insertion; a throw afterwards
            // would leave a resource in the table that no module lists and DestroyModule would not
            // erase.
            m.resources.reserve(m.resources.size() + 1);
            const HRSRC handle = Resources().Insert(std::move(resource));
            if (handle == 0) return;
            m.resources.push_back(handle); // capacity reserved above
            added = true;
        } catch (const std::bad_alloc&) {
        }
    });
    return added;
}

bool DestroyModule(HINSTANCE module) noexcept {
    Module m;
    // The module leaves its table first, so FindResource cannot reach its resources while they are
    // erased one by one.
    if (!Modules().Erase(module, &m)) return false;
    for (HRSRC handle : m.resources)
        Resources().Erase(handle, nullptr);
    return true;
}

HRSRC FindResource(HINSTANCE module, const char* name, const char* type) noexcept {
    if (name == nullptr || type == nullptr) return 0;
    HRSRC found = 0;
    Modules().With(module, [&](Module& m) noexcept {
        try {
            const ResourceName wantedName = ResourceName::From(name);
            const ResourceName wantedType = ResourceName::From(type);
            for (HRSRC handle : m.resources)
                if (Matches(handle, wantedName, wantedType)) {
                    found = handle;
                    return;
                }
        } catch (const std::bad_alloc&) {
        }
    });
    return found;
}

std::uint32_t SizeofResource(HINSTANCE module, HRSRC resource) noexcept {
    std::uint32_t size = 0;
    Resources().With(resource, [&](Resource& r) noexcept {
        if (r.module == module) size = static_cast<std::uint32_t>(r.bytes.size());
    });
    return size;
}

HGLOBAL LoadResource(HINSTANCE module, HRSRC resource) noexcept {
    HGLOBAL loaded = 0;
    Resources().With(resource, [&](Resource& r) noexcept {
        if (r.module != module) return;
        const auto size = static_cast<std::uint32_t>(r.bytes.size());
        loaded = GlobalAlloc(GMEM_MOVEABLE, size);
        if (loaded == 0) return;
        void* address = GlobalLock(loaded);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (size != 0) std::memcpy(address, r.bytes.data(), size);
        GlobalUnlock(loaded);
    });
    return loaded;
}

void* LockResource(HGLOBAL loaded) noexcept {
    return GlobalLock(loaded);
}

bool FreeResource(HGLOBAL loaded) noexcept {
    return GlobalFree(loaded) != 0;
}

} // namespace zebavi
