// A C++ host of the installed imaging toolkit: the toolkit's names live in
// namespace zebavi, so a host may define its own GlobalAlloc or RGB beside them.
#include <cstdio>

#include <imaging/toolkit.h>

static int RGB() {
    return 0;
} // a host's own name, no clash

int main() {
    const zebavi::HGLOBAL dib = zebavi::DibCreate(16, 8);
    std::int16_t size[2] = {};
    zebavi::DibGetSize(dib, size);
    const bool ok = dib != 0 && size[0] == 16 && size[1] == 8 && RGB() == 0;
    zebavi::GlobalFree(dib);
    if (ok) std::puts("ok");
    return ok ? 0 : 1;
}
