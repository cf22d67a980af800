/*
 * Keeps one mutable record, shared by reference, with every flag initially false.
 */
#include "support/run_settings.h"

namespace zebavi::tool {

RunSettings& Settings() noexcept {
    static RunSettings settings;
    return settings;
}

} // namespace zebavi::tool
