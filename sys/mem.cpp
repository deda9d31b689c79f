// mem.cpp -- the two-heap memory manager.
#include "sys/mem.h"

#include <cstring>

#include "sys/platform.h"

namespace grapher {

// Splits one machine region into a static heap that only grows and a dynamic heap whose gaps are
// closed when a block is freed. Dynamic blocks are tracked in mem_buf, which stays sorted by block
// address, so a lookup is a binary search on the pointer an owner slot holds, then a scan of
// neighbours sharing that block. Allocating appends to the table, registering a further owner
// inserts beside its equal, and freeing shifts entries and rewrites slots. The allocating and
// freeing calls refuse until InitMem has run.
std::int32_t mem_initialized = 0;
std::uint8_t *mem_sheapwsk, *mem_sheaptop, *mem_dheapwsk, *mem_dheaptop;
MemEntry mem_buf[MEM_MAXENTRIES];
std::int32_t mem_wsk = 0;
std::int32_t mem_smem = 0, mem_dmem = 0;

static std::uint8_t *mem_base;

// Rounds up to a multiple of 8: 13 becomes 20, masked to 16, while 16 stays 16. Callers first
// check the size against the space left, so the addition cannot wrap.
static inline std::uint64_t Round8(std::uint64_t n) { return (n + 7) & ~std::uint64_t(7); }

static void SyncOffsets() {
    mem_smem = static_cast<std::int32_t>(mem_sheapwsk - mem_base);
    mem_dmem = static_cast<std::int32_t>(mem_dheapwsk - mem_base);
}

std::int32_t Mem_Offset(const void *p) {
    return static_cast<std::int32_t>(static_cast<const std::uint8_t *>(p) - Plat_RegionBase());
}

// Slots are written and read as raw pointer bytes: the caller's variable may be of any
// pointer type.
static inline void SetSlot(void *slot, const void *v) { std::memcpy(slot, &v, sizeof v); }
static inline std::uint8_t *GetSlot(const void *slot) {
    std::uint8_t *v;
    std::memcpy(&v, slot, sizeof v);
    return v;
}

int InitMem(std::int64_t ssize, std::int64_t dsize) {
    if (mem_initialized) return 0;
    // This bound keeps offsets from the region's base within the signed 32 bits that SyncOffsets
    // casts to.
    if (ssize < 0 || dsize < 0 || ssize + dsize > 0x7FFFFFF8) return 0;
    // Both sizes are kept multiples of 8 so the dynamic heap starts aligned.
    std::uint64_t s = ssize & ~std::int64_t(7), d = dsize & ~std::int64_t(7);
    std::uint8_t *base = Plat_TakeRegion(static_cast<std::uint32_t>(s + d));
    if (!base) return 0;
    mem_base = base;
    mem_sheapwsk = base;
    mem_sheaptop = mem_dheapwsk = base + s;
    mem_dheaptop = base + s + d;
    mem_wsk = 0;
    mem_initialized = 1;
    SyncOffsets();
    return 1;
}

// Only the flag drops here; the fill pointers and owner table keep their values until InitMem or
// Mem_ResetState.
int CloseMem() {
    if (!mem_initialized) return 0;
    mem_initialized = 0;
    return 1;
}

void *Mem_SAlloc(std::uint64_t size) {
    if (!mem_initialized) return nullptr;
    std::uint64_t left = static_cast<std::uint64_t>(mem_sheaptop - mem_sheapwsk);
    if (size >= left) return nullptr;
    std::uint8_t *p = mem_sheapwsk;
    std::uint64_t step = Round8(size);
    // Rounding can use up the heap exactly: with 16 bytes left, a request for 9 takes all 16.
    mem_sheapwsk = step >= left ? mem_sheaptop : mem_sheapwsk + step;
    SyncOffsets();
    return p;
}

int Mem_DAlloc(void *owner, std::uint64_t size) {
    if (!mem_initialized || mem_wsk >= MEM_MAXENTRIES ||
        size >= static_cast<std::uint64_t>(mem_dheaptop - mem_dheapwsk)) {
        if (owner) SetSlot(owner, nullptr);
        return 0;
    }
    if (!owner) return 0;
    // A slot registered twice would later be rewritten to a stale block.
    if (Mem_FindAddr(owner) >= 0) return 0;
    std::uint8_t *p = mem_dheapwsk;
    std::uint64_t left = static_cast<std::uint64_t>(mem_dheaptop - mem_dheapwsk);
    std::uint64_t step = Round8(size);
    mem_dheapwsk = step >= left ? mem_dheaptop : mem_dheapwsk + step;
    SetSlot(owner, p);
    // The fill pointer is never below an earlier block, so appending keeps the table sorted.
    mem_buf[mem_wsk].owner = static_cast<void **>(owner);
    mem_buf[mem_wsk].block = p;
    ++mem_wsk;
    SyncOffsets();
    return 1;
}

// Binary search by block address with the probing rule of the table: the first probe
// that hits is the answer.
static int Search(const std::uint8_t *addr) {
    int lo = 0, hi = mem_wsk - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        // With several owners of one block this may be any of them: three equal entries hit at
        // index 1 first.
        if (mem_buf[mid].block == addr) return mid;
        if (addr < mem_buf[mid].block)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

int Mem_DPtr(void *owner, const void *addr) {
    if (!mem_initialized || mem_wsk >= MEM_MAXENTRIES) {
        if (owner) SetSlot(owner, nullptr);
        return 0;
    }
    if (mem_wsk == 0) return -1;
    if (!owner) return 0;
    // Only the exact first byte of a registered block matches; a pointer into its middle is
    // refused.
    int k = Search(static_cast<const std::uint8_t *>(addr));
    if (k < 0) return 0;
    if (Mem_FindAddr(owner) >= 0) return 0;  // already an owner of some block
    std::memmove(&mem_buf[k + 1], &mem_buf[k], sizeof(MemEntry) * (mem_wsk - k));
    mem_buf[k].owner = static_cast<void **>(owner);
    mem_buf[k].block = const_cast<std::uint8_t *>(static_cast<const std::uint8_t *>(addr));
    SetSlot(owner, addr);
    ++mem_wsk;
    return 1;
}

int Mem_FindAddr(void *owner) {
    if (mem_wsk <= 0 || !owner) return -1;
    // The search key is the slot's present value, so a slot the caller has since changed is no
    // longer found.
    const std::uint8_t *v = GetSlot(owner);
    int k = Search(v);
    if (k < 0) return -1;
    for (int i = k; i >= 0 && mem_buf[i].block == v; --i)
        if (mem_buf[i].owner == owner) return i;
    for (int i = k + 1; i < mem_wsk && mem_buf[i].block == v; ++i)
        if (mem_buf[i].owner == owner) return i;
    return -1;
}

int Mem_DFree(void *owner) {
    if (!mem_initialized) return 0;
    int k = Mem_FindAddr(owner);
    if (k < 0) return 0;
    const int n = mem_wsk;
    std::uint8_t *A = mem_buf[k].block;
    std::uint8_t *E = mem_dheapwsk;
    // With blocks at offsets 0, 16 and 40, freeing the second gives A = 16, B = 40 and d = 24. If
    // the next entry shares this block, d is 0 and only the table entry goes.
    std::uint8_t *B = (k == n - 1) ? E : mem_buf[k + 1].block;
    const std::uint64_t d = static_cast<std::uint64_t>(B - A);
    // Refuse to release bytes that still hold another entry's owner slot: that slot would
    // be left registered inside freed memory.
    if (d) {
        for (int i = 0; i < n; ++i) {
            if (i == k) continue;
            const std::uint8_t *o = reinterpret_cast<const std::uint8_t *>(mem_buf[i].owner);
            if (o >= A && o < B) return 0;
        }
    }
    // Done before the move, while the slot is still at its old address; if it lies in a moving
    // block, the null travels along.
    SetSlot(owner, nullptr);
    if (k == n - 1) {
        mem_dheapwsk = A;
        --mem_wsk;
        SyncOffsets();
        return 1;
    }
    auto inMoving = [&](void **o) {
        auto *p = reinterpret_cast<std::uint8_t *>(o);
        return p >= B && p < E;
    };
    // Entries below k keep their blocks, but their slots may lie inside bytes about to slide.
    for (int i = 0; i < k; ++i)
        if (inMoving(mem_buf[i].owner))
            mem_buf[i].owner =
                reinterpret_cast<void **>(reinterpret_cast<std::uint8_t *>(mem_buf[i].owner) - d);
    for (int i = k; i <= n - 2; ++i) {
        MemEntry e = mem_buf[i + 1];
        void **old = e.owner;
        if (inMoving(e.owner))
            e.owner = reinterpret_cast<void **>(reinterpret_cast<std::uint8_t *>(e.owner) - d);
        e.block -= d;
        SetSlot(old, e.block);  // written at the old place; the move below carries it
        mem_buf[i] = e;
    }
    if (d) std::memmove(A, B, static_cast<std::size_t>(E - B));
    mem_dheapwsk -= d;
    --mem_wsk;
    SyncOffsets();
    return 1;
}

// Clears the whole table, whereas InitMem only sets the count to zero.
void Mem_ResetState() {
    mem_initialized = 0;
    mem_sheapwsk = mem_sheaptop = mem_dheapwsk = mem_dheaptop = nullptr;
    std::memset(mem_buf, 0, sizeof mem_buf);
    mem_wsk = 0;
    mem_smem = mem_dmem = 0;
    mem_base = nullptr;
}

}  // namespace grapher
