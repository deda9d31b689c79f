// mem.h -- the two-heap memory manager: an allocate-only static heap and a compacting
// dynamic heap whose blocks are reached only through registered owner slots.
//
// Design notes the rest of the program relies on:
//  - Blocks of both heaps start on 8-byte boundaries; the padding is counted in the block
//    before, so a block's size is the distance to the next block address (or to the fill
//    pointer).  The strictly-below rule is applied to the size asked for, so in a fresh
//    heap of N bytes a request for N - 1 succeeds and one for N fails.
//  - Freeing a block slides every higher block down and rewrites every owner slot that
//    points at a moved block, including slots that lie inside moved blocks.  A pointer into
//    a dynamic block other than its owner slot is stale after any Mem_DFree.
//  - An owner slot is any pointer variable; the manager writes it as a void *.
//  - Sizes are 64-bit so that a caller's product never wraps into a small request; anything
//    that does not fit is refused as out of space.
#pragma once

#include <cstdint>

namespace grapher {

enum { MEM_MAXENTRIES = 8192 };

struct MemEntry {
    void **owner;         // address of the owner slot
    std::uint8_t *block;  // first byte of the block the slot points to
};

// 1 between InitMem and CloseMem.
extern std::int32_t mem_initialized;
// Next free byte and end of the static heap, then of the dynamic heap behind it.
extern std::uint8_t *mem_sheapwsk, *mem_sheaptop, *mem_dheapwsk, *mem_dheaptop;
// The owner table: one entry per registered owner slot, in block address order.
extern MemEntry mem_buf[MEM_MAXENTRIES];
// Entries of mem_buf in use.
extern std::int32_t mem_wsk;
// The fill pointers as offsets from the region's base: what the registry shows as
// "smem" and "dmem" and what the exit report counts with.  Kept in step by every change.
extern std::int32_t mem_smem, mem_dmem;

// InitMem takes the region from the machine; after CloseMem a second InitMem starts both
// heaps afresh in that same region (what they held is gone) and returns 1 when the two
// sizes fit in it, 0 otherwise (and when the region cannot be had at all).
int InitMem(std::int64_t ssize, std::int64_t dsize);
int CloseMem();
// Every global of the memory manager back at its program-start value: closed, no heaps,
// no owner slots.  The region stays the machine's; what the heaps held is forgotten.
void Mem_ResetState();
void *Mem_SAlloc(std::uint64_t size);
// owner is the address of a pointer variable (any pointer type).
int Mem_DAlloc(void *owner, std::uint64_t size);
int Mem_DPtr(void *owner, const void *addr);
int Mem_FindAddr(void *owner);
int Mem_DFree(void *owner);

// Offset of an address inside the region (what the program shows for an address).
std::int32_t Mem_Offset(const void *p);

}  // namespace grapher
