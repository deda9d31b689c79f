// hostkeys_fuzz.cpp -- the front ends' key path on arbitrary event streams: presses,
// releases and text (any bytes, as an input method or a page may send them) through the
// user's layout into the key queue, drained a frame at a time.  Every frame must take
// something while bytes wait, no frame may hand over a release with its own press, the
// queue stays within its bound, and losing the focus leaves no key held.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/keyqueue.h"
#include "host/keytable.h"

namespace {

// Checks one frame's bytes: a release may not follow its own make in the same frame.
void CheckFrame(const std::vector<std::uint8_t> &f) {
    bool made[256] = {};
    for (std::size_t i = 0; i < f.size(); ++i) {
        int key = f[i] & 0x7F;
        if (f[i] == 0xE0) {
            if (i + 1 >= f.size()) std::abort();  // a prefix never travels alone
            key = 128 + (f[++i] & 0x7F);
        }
        if (f[i] & 0x80) {
            if (made[key]) std::abort();
        } else {
            made[key] = true;
        }
    }
}

void Frame() {
    std::vector<std::uint8_t> f;
    const std::size_t before = host::KeyQ_Pending();
    host::KeyQ_NextFrame(&f);
    if (before > 0 && f.empty()) std::abort();
    CheckFrame(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    host::KeyQ_Reset();
    host::Key_LayoutReset(size > 0 && (data[0] & 1) ? host::KeyMap::Us : host::KeyMap::Host);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 1; i < size;) {
        const std::uint8_t op = data[i++];
        const int usage = i < size ? data[i] : 0;
        out.clear();
        switch (op % 6) {
        case 0: host::Key_LayoutDown(usage, &out); ++i; break;
        case 1: host::Key_LayoutUp(usage, &out); ++i; break;
        case 2: {  // text: up to 8 bytes, NUL-terminated here
            char text[9] = {};
            std::size_t n = std::min<std::size_t>(op >> 5, size - i);
            std::memcpy(text, data + i, n);
            i += n;
            host::Key_LayoutText(text, &out);
            break;
        }
        case 3: host::Key_LayoutSettle(&out); break;
        case 4: Frame(); break;
        default: host::Key_LayoutReleaseAll(&out); break;
        }
        host::KeyQ_Push(out.data(), static_cast<int>(out.size()));
        if (host::KeyQ_Pending() > host::kKeyQueueBytes + 512) std::abort();
    }
    out.clear();
    host::Key_LayoutReleaseAll(&out);
    host::KeyQ_Push(out.data(), static_cast<int>(out.size()));
    for (int u = 0; u < host::kUsageCount; ++u)
        if (host::Key_LayoutHeld(u)) std::abort();
    while (host::KeyQ_Pending() > 0) Frame();
    return 0;
}
