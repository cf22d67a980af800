// Modules that carry named resources, and the resource calls over them.
//
// A host makes a module with CreateModule and gives it its resources with
// RegisterModuleResource (name, type and bytes, which are copied); the
// module's handle is then the instance that FindResource takes.
//
// Names and types are zero-terminated strings compared without regard to
// ASCII case, or 16-bit numbers passed as MAKEINTRESOURCE(id) (a pointer value
// below 0x10000). LoadResource copies the bytes into a new global block: its
// handle is locked with LockResource, unlocked with GlobalUnlock and freed
// with FreeResource, and it stays valid after its module is destroyed.
#pragma once

#include <cstdint>

#include "platform/base/global_memory.h"

namespace zebavi {

using HINSTANCE = platform::Handle;
using HRSRC = platform::Handle;

inline const char* MAKEINTRESOURCE(std::uint16_t id) noexcept {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}

// A new module without resources; 0 when none can be had.
[[nodiscard]] HINSTANCE CreateModule() noexcept;

// Adds a resource (a copy of size bytes) to the module. False for a bad module,
// a null name or type, null bytes with a non-zero size, a name and type the
// module already holds, or no memory.
bool RegisterModuleResource(HINSTANCE module, const char* name, const char* type, const void* bytes,
                            std::uint32_t size) noexcept;

// Removes the module and its resources; their HRSRC handles become invalid.
// False for a bad handle.
bool DestroyModule(HINSTANCE module) noexcept;

// The resource of that name and type in the module, or 0.
[[nodiscard]] HRSRC FindResource(HINSTANCE module, const char* name, const char* type) noexcept;

// The resource's size in bytes; 0 for a bad handle or one of another module.
[[nodiscard]] std::uint32_t SizeofResource(HINSTANCE module, HRSRC resource) noexcept;

// A new global block holding the resource's bytes; 0 for a bad handle, one of
// another module, or no memory.
[[nodiscard]] HGLOBAL LoadResource(HINSTANCE module, HRSRC resource) noexcept;

// Address of the loaded bytes (GlobalLock of the block); null for a bad handle.
[[nodiscard]] void* LockResource(HGLOBAL loaded) noexcept;

// Frees a block from LoadResource. Returns true for a bad handle, false when freed.
bool FreeResource(HGLOBAL loaded) noexcept;

} // namespace zebavi
