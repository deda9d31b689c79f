// memory.cpp -- the virtual PC's linear memory: conventional memory, the VGA window, the
// text screen, the video ROM and the DPMI mappings of the frame buffer, behind Plat_Read/Write.
#include <algorithm>
#include <cstring>

#include "pc/state.h"

namespace vpc {

namespace {

// A run of linear memory of one kind starting at some address: host bytes (p), or nothing
// (p null: reads give 0xFF, writes are dropped).  len >= 1 and never runs past 4 GiB.
struct Span {
    std::uint8_t *p;
    std::uint64_t len;
    bool readOnly;
    // All ones marks a span outside video memory, since 0 is a valid offset there. CopyIn tests
    // for it before calling VideoWritten.
    std::uint64_t video = ~std::uint64_t(0);  // p's offset into video memory, if it is there
};

constexpr std::uint64_t kTop = 1ull << 32;

Span Unbacked(std::uint64_t a, std::uint64_t end) { return {nullptr, end - a, false}; }

// Above 1 MiB: a DPMI mapping, or the gap up to the next one.
Span ResolveHigh(std::uint64_t a) {
    // Starts at 4 GiB, so a gap with no mapping above it runs to the top of the address space.
    std::uint64_t next = kTop;
    for (int i = 0; i < M.nmaps; ++i) {
        const Mapping &m = M.maps[i];
        std::uint64_t lo = m.linear, hi = lo + m.size;
        if (a >= lo && a < hi) {
            std::uint64_t phys = m.phys + (a - lo), left = hi - a;
            std::uint64_t fb = M.lfbPhys, fbEnd = fb + M.vsize;
            // A mapping may begin below the frame buffer or run past it, so it is cut at both
            // edges. With lfbPhys 0xE0000000, a mapping of 0x2000 bytes at physical 0xDFFFF000
            // gives 0x1000 unbacked bytes, then frame buffer bytes from offset 0.
            if (phys >= fb && phys < fbEnd)
                return {M.vmem + (phys - fb), std::min(left, fbEnd - phys), false, phys - fb};
            if (phys < fb) return {nullptr, std::min(left, fb - phys), false};
            return {nullptr, left, false};
        }
        if (lo > a && lo < next) next = lo;
    }
    return Unbacked(a, next);
}

// The tests run in ascending address order, and each relies on the earlier ones having returned
// for lower addresses. The span ends where its region does, so callers loop to cross a boundary.
Span Resolve(std::uint64_t a) {
    if (a < kConvSize) return {M.conv + a, kConvSize - a, false};
    if (a < kWindowEnd) {
        std::uint64_t off = std::uint64_t(M.bank) + (a - kWindowBase), left = kWindowEnd - a;
        if (off < M.vsize) return {M.vmem + off, std::min(left, M.vsize - off), false, off};
        return Unbacked(a, kWindowEnd);
    }
    if (a < kTextBase) return Unbacked(a, kTextBase);
    if (a < kTextBase + kTextSize)
        return {M.text + (a - kTextBase), kTextBase + kTextSize - a, false};
    if (a < kRomBase) return Unbacked(a, kRomBase);
    if (a < kRomBase + kRomSize) return {M.rom + (a - kRomBase), kRomBase + kRomSize - a, true};
    if (a < kHighBase) return Unbacked(a, kHighBase);
    return ResolveHigh(a);
}

// Does [a, a + n) overlap the four bytes of the tick count?
inline bool TouchesTick(std::uint32_t a, std::size_t n) {
    if (n == 0 || a > kTickAddr + 3) return false;
    // Comparing n with the distance avoids computing a + n, which could overflow. For a = 0x46A
    // the distance is 2: two bytes end at 0x46B and miss the count, three reach it.
    return a >= kTickAddr || n > kTickAddr - a;
}

void CopyOut(void *dst, std::uint64_t a, std::size_t n) {
    auto *d = static_cast<std::uint8_t *>(dst);
    while (n) {
        // The address is 64 bits wide, so a copy that runs past 4 GiB arrives here instead of
        // wrapping to address 0, and its remaining bytes read 0xFF.
        if (a >= kTop) {
            std::memset(d, 0xFF, n);
            return;
        }
        Span s = Resolve(a);
        // The minimum is taken in 64 bits because a span can be longer than a 32-bit size_t holds;
        // the result never exceeds n, so the cast loses nothing.
        std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, s.len));
        if (s.p)
            std::memcpy(d, s.p, k);
        else
            std::memset(d, 0xFF, k);
        d += k;
        a += k;
        n -= k;
    }
}

void CopyIn(std::uint64_t a, const void *src, std::size_t n) {
    auto *s8 = static_cast<const std::uint8_t *>(src);
    while (n && a < kTop) {
        Span s = Resolve(a);
        std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, s.len));
        if (s.p && !s.readOnly) {
            std::memcpy(s.p, s8, k);
            // Both notifications take the end of the write, one past its last byte, not its start.
            if (s.video != ~std::uint64_t(0)) VideoWritten(s.video + k);
            if (a < kConvSize) ConvWritten(a + k);
        }
        // Dropped bytes advance the copy too, so a write that crosses the ROM or a gap still lands
        // in the memory beyond it.
        s8 += k;
        a += k;
        n -= k;
    }
}

}  // namespace

}  // namespace vpc

namespace grapher {

using namespace vpc;

std::uint8_t Plat_Read8(std::uint32_t addr) {
    if (addr < kConvSize) {
        // The unsigned subtraction wraps for addresses below the count, so one comparison checks
        // both ends. TickRead comes before the load so that the load sees its effect on the count.
        if (addr - kTickAddr < 4u) TickRead(TickReadOf(addr, 1));
        return M.conv[addr];
    }
    if (addr < kWindowEnd) {
        std::uint32_t off = M.bank + (addr - kWindowBase);
        if (off < M.vsize) return M.vmem[off];
    } else if (addr - kTextBase < kTextSize) {
        return M.text[addr - kTextBase];
    }
    std::uint8_t v;
    CopyOut(&v, addr, 1);
    return v;
}

std::uint16_t Plat_Read16(std::uint32_t addr) {
    // Both bytes must lie in conventional memory. A read at 0x9FFFF takes the slow path, which
    // fetches its second byte from the VGA window.
    if (addr <= kConvSize - 2) {
        if (TouchesTick(addr, 2)) TickRead(TickReadOf(addr, 2));
        return Le16(M.conv + addr);
    }
    std::uint8_t b[2];
    CopyOut(b, addr, 2);
    return Le16(b);
}

std::uint32_t Plat_Read32(std::uint32_t addr) {
    std::uint8_t b[4];
    if (addr <= kConvSize - 4) {
        if (TouchesTick(addr, 4)) TickRead(TickReadOf(addr, 4));
        std::memcpy(b, M.conv + addr, 4);
    } else {
        CopyOut(b, addr, 4);
    }
    return Le32(b);
}

void Plat_Write8(std::uint32_t addr, std::uint8_t v) {
    if (addr < kConvSize) {
        // Bytes of the tick count are not stored here; they fall through to Plat_CopyTo, which
        // refreshes the count before the write and calls TickWritten after it.
        if (addr - kTickAddr >= 4u) {
            M.conv[addr] = v;
            ConvWritten(addr + 1ull);
            return;
        }
    } else if (addr < kWindowEnd) {
        std::uint32_t off = M.bank + (addr - kWindowBase);
        if (off < M.vsize) {
            M.vmem[off] = v;
            VideoWritten(off + 1ull);
        }
        // A window address past the end of video memory also ends here, with the write dropped.
        return;
    } else if (addr - kTextBase < kTextSize) {
        M.text[addr - kTextBase] = v;
        return;
    }
    Plat_CopyTo(addr, &v, 1);
}

void Plat_Write16(std::uint32_t addr, std::uint16_t v) {
    std::uint8_t b[2];
    PutLe16(b, v);
    Plat_CopyTo(addr, b, 2);
}

void Plat_Write32(std::uint32_t addr, std::uint32_t v) {
    std::uint8_t b[4];
    PutLe32(b, v);
    Plat_CopyTo(addr, b, 4);
}

void Plat_CopyTo(std::uint32_t addr, const void *src, std::size_t n) {
    if (!src || !n) return;
    if (TouchesTick(addr, n)) {
        // The untouched bytes of the count must be current before the program's bytes land.
        TickRefresh();
        CopyIn(addr, src, n);
        TickWritten();
        return;
    }
    if (addr < kConvSize && n <= kConvSize - addr) {
        std::memcpy(M.conv + addr, src, n);
        ConvWritten(std::uint64_t(addr) + n);
        return;
    }
    CopyIn(addr, src, n);
}

void Plat_CopyFrom(void *dst, std::uint32_t addr, std::size_t n) {
    if (!dst || !n) return;
    if (TouchesTick(addr, n)) TickRead(TickReadOf(addr, n));
    CopyOut(dst, addr, n);
}

// Counts the bytes from addr up to the first one without host memory, at most n. ROM counts as
// backed although writes to it are dropped.
std::uint32_t Plat_Backed(std::uint32_t addr, std::uint32_t n) {
    std::uint64_t a = addr, end = std::min<std::uint64_t>(std::uint64_t(addr) + n, vpc::kTop);
    while (a < end) {
        const vpc::Span s = vpc::Resolve(a);
        if (!s.p) break;
        a += s.len;
    }
    // The last span may overshoot the request. For 0x20 bytes at 0x9FFF0 with bank 0, a ends at
    // 0xB0000, and the minimum brings the answer back to 0x20.
    return static_cast<std::uint32_t>(std::min(a, end) - addr);
}

int Plat_MapPhysical(std::uint32_t phys, std::uint32_t size, std::uint32_t *linear) {
    EnsureBooted();
    if (!linear || size == 0 || phys < kHighBase) return 0;
    // In 64 bits, a range that ends exactly at 4 GiB gives kTop and is accepted, where a 32-bit
    // sum would wrap to 0.
    std::uint64_t end = std::uint64_t(phys) + size;
    if (end > kTop) return 0;
    // A range inside one mapped before is reached where that mapping put it.
    for (int i = 0; i < M.nmaps; ++i) {
        const Mapping &m = M.maps[i];
        // Only a range wholly inside an earlier mapping reuses it and costs no table entry; one
        // that merely overlaps gets a mapping of its own.
        if (phys >= m.phys && end <= std::uint64_t(m.phys) + m.size) {
            *linear = m.linear + (phys - m.phys);
            return 1;
        }
    }
    if (M.nmaps == kMaxMappings) return 0;
    std::uint64_t pageOff = phys & 0xFFF;
    std::uint64_t lin = std::uint64_t(M.nextLinear) + pageOff;
    // Whole pages are reserved, counting the offset into the first. Physical 0xE0000123 with size
    // 0x1000 has offset 0x123 and needs 0x2000 bytes, so nextLinear moves on by 0x3000 with the
    // guard page.
    std::uint64_t pages = (pageOff + size + 0xFFF) & ~std::uint64_t(0xFFF);
    // one unmapped guard page after each mapping
    if (std::uint64_t(M.nextLinear) + pages + 0x1000 > kMapLinearEnd) return 0;
    // The entry keeps the exact size, not the rounded one, so the rest of the last page stays
    // unbacked.
    M.maps[M.nmaps++] = {phys, size, static_cast<std::uint32_t>(lin)};
    M.nextLinear = static_cast<std::uint32_t>(M.nextLinear + pages + 0x1000);
    *linear = static_cast<std::uint32_t>(lin);
    return 1;
}

}  // namespace grapher
