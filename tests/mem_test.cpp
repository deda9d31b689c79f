// mem_test.cpp -- the two-heap memory manager: limits, compaction, owner slots inside moving
// blocks, refusals, and a long randomised run against a simple model.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "buffer_fixture.h"
#include "pc/machine.h"
#include "sys/mem.h"

using namespace grapher;

namespace {

class MemTest : public ::testing::Test {
protected:
    void Fresh(std::int64_t s, std::int64_t d) {
        CloseMem();
        vpc::Reset();
        ASSERT_EQ(InitMem(s, d), 1);
    }
    void SetUp() override { Fresh(0x200000, 0x100000); }
    void TearDown() override { CloseMem(); }
};

TEST_F(MemTest, StrictlyBelowRuleOnBothHeaps) {
    EXPECT_EQ(Mem_SAlloc(2097152), nullptr);
    EXPECT_NE(Mem_SAlloc(2097151), nullptr);
    EXPECT_EQ(Mem_SAlloc(1), nullptr);
    EXPECT_EQ(Mem_SAlloc(0), nullptr);

    void *p = reinterpret_cast<void *>(1), *q = reinterpret_cast<void *>(1);
    EXPECT_EQ(Mem_DAlloc(&p, 1048576), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Mem_DAlloc(&p, 1048575), 1);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(Mem_DAlloc(&q, 1), 0);
    EXPECT_EQ(q, nullptr);
    // A size that would wrap a 32-bit count is refused, never truncated.
    void *r = nullptr;
    Fresh(0x1000, 0x1000);
    EXPECT_EQ(Mem_DAlloc(&r, 0x100000010ull), 0);
    EXPECT_EQ(Mem_SAlloc(0x100000010ull), nullptr);
}

TEST_F(MemTest, BlocksAreAlignedAndFreeingCompacts) {
    std::uint8_t *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(Mem_DAlloc(&a, 10), 1);
    ASSERT_EQ(Mem_DAlloc(&b, 20), 1);
    ASSERT_EQ(Mem_DAlloc(&c, 30), 1);
    for (auto *p : {a, b, c}) EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
    EXPECT_EQ(b, a + 16);
    EXPECT_EQ(c, a + 40);
    for (int i = 0; i < 30; ++i) c[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::uint8_t *top = mem_dheapwsk;
    std::int32_t dmem = mem_dmem;

    ASSERT_EQ(Mem_DFree(&b), 1);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(c, a + 16);  // moved down by the second block's 24 bytes
    for (int i = 0; i < 30; ++i) EXPECT_EQ(c[i], static_cast<std::uint8_t>(i * 7 + 1));
    EXPECT_EQ(mem_dheapwsk, top - 24);
    EXPECT_EQ(mem_dmem, dmem - 24);

    std::uint8_t *before = mem_dheapwsk;
    ASSERT_EQ(Mem_DFree(&c), 1);  // topmost: nothing moves
    EXPECT_EQ(mem_dheapwsk, a + 16);
    EXPECT_LT(mem_dheapwsk, before);
    EXPECT_EQ(Mem_DFree(&c), 0);  // slot holds null now
}

TEST_F(MemTest, OwnerSlotInsideMovingBlockFollowsIt) {
    std::uint8_t *first = nullptr, *P = nullptr;
    ASSERT_EQ(Mem_DAlloc(&first, 40), 1);
    ASSERT_EQ(Mem_DAlloc(&P, 16), 1);
    void **slot = reinterpret_cast<void **>(P + 8);
    ASSERT_EQ(Mem_DAlloc(slot, 5), 1);
    std::memcpy(*slot, "hello", 5);

    ASSERT_EQ(Mem_DFree(&first), 1);
    void *q;
    std::memcpy(&q, P + 8, sizeof q);  // read through P's own (rewritten) owner slot
    EXPECT_EQ(static_cast<std::uint8_t *>(q), P + 16);
    EXPECT_TRUE(testbuf::SameBytes(q, "hello", 5));
    // The block holding a registered slot cannot go before the slot's block does.
    EXPECT_EQ(Mem_DFree(&P), 0);
    EXPECT_EQ(Mem_DFree(reinterpret_cast<void **>(P + 8)), 1);
    EXPECT_EQ(Mem_DFree(&P), 1);
}

TEST_F(MemTest, ExtraOwnersAndRefusals) {
    void *e = nullptr;
    void *x = reinterpret_cast<void *>(0x1234);
    EXPECT_EQ(Mem_DPtr(&x, mem_dheapwsk), -1);  // empty table
    EXPECT_EQ(x, reinterpret_cast<void *>(0x1234));

    std::uint8_t *X = nullptr, *Y = nullptr, *X2 = nullptr;
    ASSERT_EQ(Mem_DAlloc(&X, 24), 1);
    ASSERT_EQ(Mem_DAlloc(&Y, 8), 1);
    std::uint8_t *probe = reinterpret_cast<std::uint8_t *>(0x77);
    EXPECT_EQ(Mem_DPtr(&probe, X + 1), 0);  // not the start of a block
    EXPECT_EQ(probe, reinterpret_cast<std::uint8_t *>(0x77));

    ASSERT_EQ(Mem_DPtr(&X2, X), 1);
    EXPECT_EQ(X2, X);
    std::uint8_t *top = mem_dheapwsk;
    ASSERT_EQ(Mem_DFree(&X2), 1);  // only the extra owner's entry goes
    EXPECT_EQ(mem_dheapwsk, top);
    EXPECT_EQ(mem_wsk, 2);
    EXPECT_NE(X, nullptr);

    // A slot already registered is refused rather than registered twice.
    EXPECT_EQ(Mem_DAlloc(&X, 8), 0);
    EXPECT_EQ(mem_wsk, 2);
    EXPECT_EQ(Mem_DFree(&e), 0);
}

TEST_F(MemTest, ZeroSizeBlockSharesNextAddress) {
    std::uint8_t *z = nullptr, *n = nullptr;
    ASSERT_EQ(Mem_DAlloc(&z, 0), 1);
    ASSERT_EQ(Mem_DAlloc(&n, 8), 1);
    EXPECT_EQ(z, n);
    std::uint8_t *was = n;
    ASSERT_EQ(Mem_DFree(&z), 1);
    EXPECT_EQ(z, nullptr);
    EXPECT_EQ(n, was);  // nothing was released, so nothing moved
    EXPECT_EQ(mem_wsk, 1);
}

TEST_F(MemTest, FullTableRefusesAllocAndPtr) {
    static void *slots[MEM_MAXENTRIES + 1];
    for (int i = 0; i < MEM_MAXENTRIES; ++i) ASSERT_EQ(Mem_DAlloc(&slots[i], 1), 1) << i;
    void *one = reinterpret_cast<void *>(1), *two = reinterpret_cast<void *>(1);
    EXPECT_EQ(Mem_DAlloc(&one, 1), 0);
    EXPECT_EQ(one, nullptr);
    EXPECT_EQ(Mem_DPtr(&two, slots[0]), 0);
    EXPECT_EQ(two, nullptr);
    EXPECT_GT(mem_dheaptop - mem_dheapwsk, 1);
}

TEST_F(MemTest, ClosedAndReinitialised) {
    std::uint8_t *b = nullptr;
    ASSERT_EQ(Mem_DAlloc(&b, 8), 1);
    std::uint8_t *wsk = mem_dheapwsk, *swsk = mem_sheapwsk;
    EXPECT_EQ(InitMem(100, 100), 0);  // second init changes nothing
    EXPECT_EQ(mem_dheapwsk, wsk);
    EXPECT_EQ(mem_sheapwsk, swsk);
    ASSERT_EQ(CloseMem(), 1);
    EXPECT_EQ(CloseMem(), 0);
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(Mem_SAlloc(1), nullptr);
    EXPECT_EQ(Mem_DAlloc(&p, 1), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(Mem_DFree(&b), 0);
}

// Closing returns the manager to uninitialised, and a new InitMem starts both heaps afresh in
// the region it already has, as long as the two sizes fit in it.
TEST_F(MemTest, InitAgainAfterCloseReusesTheRegion) {
    std::uint8_t *const base = mem_sheapwsk;
    std::uint8_t *a = nullptr;
    ASSERT_EQ(Mem_DAlloc(&a, 100), 1);
    ASSERT_NE(Mem_SAlloc(64), nullptr);
    ASSERT_EQ(CloseMem(), 1);

    ASSERT_EQ(InitMem(0x1000, 0x2000), 1);
    EXPECT_EQ(mem_sheapwsk, base);
    EXPECT_EQ(mem_sheaptop, base + 0x1000);
    EXPECT_EQ(mem_dheapwsk, base + 0x1000);
    EXPECT_EQ(mem_dheaptop, base + 0x3000);
    EXPECT_EQ(mem_wsk, 0);
    EXPECT_EQ(mem_smem, 0);
    EXPECT_EQ(mem_dmem, 0x1000);
    EXPECT_EQ(Mem_SAlloc(0x1000), nullptr) << "the new static size holds";
    EXPECT_EQ(Mem_SAlloc(16), base);
    std::uint8_t *b = nullptr, *c = nullptr;
    ASSERT_EQ(Mem_DAlloc(&b, 10), 1);
    ASSERT_EQ(Mem_DAlloc(&c, 20), 1);
    EXPECT_EQ(b, base + 0x1000);
    c[0] = 9;
    EXPECT_EQ(Mem_DFree(&b), 1);
    EXPECT_EQ(c, base + 0x1000);
    EXPECT_EQ(c[0], 9);
    EXPECT_EQ(Mem_DAlloc(&b, 0x2000), 0);

    // The whole region again, then more than it holds: refused, and the manager stays closed.
    ASSERT_EQ(CloseMem(), 1);
    ASSERT_EQ(InitMem(0x200000, 0x100000), 1);
    EXPECT_EQ(mem_dheaptop, base + 0x300000);
    ASSERT_EQ(CloseMem(), 1);
    EXPECT_EQ(InitMem(0x200000, 0x100008), 0);
    EXPECT_EQ(mem_initialized, 0);
    EXPECT_EQ(Mem_SAlloc(1), nullptr);
    EXPECT_EQ(InitMem(0x200000, 0x100000), 1);
}

// A machine that has no memory for the region: InitMem fails and nothing can be allocated.
TEST_F(MemTest, NoRegionNoHeaps) {
    CloseMem();
    vpc::Config cfg;
    cfg.refuseRegion = true;
    vpc::Reset(cfg);
    EXPECT_EQ(InitMem(0x200000, 0x100000), 0);
    EXPECT_EQ(mem_initialized, 0);
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(Mem_SAlloc(1), nullptr);
    EXPECT_EQ(Mem_DAlloc(&p, 1), 0);
    EXPECT_EQ(p, nullptr);
    vpc::Reset();
    EXPECT_EQ(InitMem(0x200000, 0x100000), 1);
}

// Long random runs of alloc, free and extra owners against a model: after every step the
// table is sorted, every owner slot holds its block's address (slots inside moved blocks
// too) and every live block's bytes are unchanged.
TEST_F(MemTest, RandomisedAgainstModel) {
    Fresh(0x1000, 0x40000);
    struct Blk {
        int parent;        // id of the block holding the owner slot, -1 for a root slot
        std::size_t where; // root index, or byte offset of the slot inside the parent
        std::size_t size;
        std::uint8_t fill;
        int extra;         // index into extras, or -1
    };
    static void *roots[512];
    static void *extras[512];
    std::vector<int> rootFree, extraFree;
    for (int i = 511; i >= 0; --i) rootFree.push_back(i), extraFree.push_back(i);
    std::map<int, Blk> live;
    int nextId = 0;
    std::mt19937 rng(12345);

    // Parents keep their first 64 bytes for child slots; payload bytes follow.
    std::function<std::uint8_t *(const Blk &)> blockOf;
    auto slotOf = [&](const Blk &b) -> void * {
        if (b.parent < 0) return &roots[b.where];
        return blockOf(live.at(b.parent)) + b.where;
    };
    blockOf = [&](const Blk &b) {
        std::uint8_t *p;
        std::memcpy(&p, slotOf(b), sizeof p);
        return p;
    };
    auto hasChildren = [&](int id) {
        for (auto &kv : live)
            if (kv.second.parent == id) return true;
        return false;
    };
    auto check = [&]() {
        for (int i = 1; i < mem_wsk; ++i) ASSERT_LE(mem_buf[i - 1].block, mem_buf[i].block);
        for (int i = 0; i < mem_wsk; ++i) {
            std::uint8_t *v;
            std::memcpy(&v, mem_buf[i].owner, sizeof v);
            ASSERT_EQ(v, mem_buf[i].block) << "entry " << i;
        }
        for (auto &kv : live) {
            const Blk &b = kv.second;
            std::uint8_t *p = blockOf(b);
            ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % 8, 0u);
            for (std::size_t k = 64; k < b.size; ++k) ASSERT_EQ(p[k], b.fill) << "block " << kv.first;
            if (b.extra >= 0) {
                ASSERT_EQ(static_cast<std::uint8_t *>(extras[b.extra]), p);
            }
        }
        ASSERT_EQ(mem_wsk, static_cast<int>(live.size()) + (512 - static_cast<int>(extraFree.size())));
    };

    int refused = 0, freed = 0, moved = 0;
    for (int step = 0; step < 6000; ++step) {
        int op = static_cast<int>(rng() % 10);
        if (op < 5) {
            Blk b{};
            b.size = 64 + rng() % 200;
            b.fill = static_cast<std::uint8_t>(rng());
            b.extra = -1;
            std::vector<int> parents;
            for (auto &kv : live)
                if (kv.second.parent < 0) parents.push_back(kv.first);
            if (!parents.empty() && rng() % 2) {
                b.parent = parents[rng() % parents.size()];
                b.where = 8 * (rng() % 8);
                bool taken = false;
                for (auto &kv : live)
                    if (kv.second.parent == b.parent && kv.second.where == b.where) taken = true;
                if (taken) continue;
            } else {
                if (rootFree.empty()) continue;
                b.parent = -1;
                b.where = static_cast<std::size_t>(rootFree.back());
                rootFree.pop_back();
            }
            if (Mem_DAlloc(slotOf(b), b.size) != 1) {
                if (b.parent < 0) rootFree.push_back(static_cast<int>(b.where));
                continue;
            }
            std::memset(blockOf(b) + 64, b.fill, b.size - 64);
            live[nextId++] = b;
        } else if (op < 8 && !live.empty()) {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            std::uint8_t *topBefore = mem_dheapwsk;
            if (hasChildren(it->first)) {
                EXPECT_EQ(Mem_DFree(slotOf(it->second)), 0);
                ++refused;
            } else {
                if (it->second.extra >= 0) {
                    ASSERT_EQ(Mem_DFree(&extras[it->second.extra]), 1);
                    extraFree.push_back(it->second.extra);
                }
                ASSERT_EQ(Mem_DFree(slotOf(it->second)), 1);
                if (it->second.parent < 0) rootFree.push_back(static_cast<int>(it->second.where));
                live.erase(it);
                ++freed;
                if (mem_dheapwsk != topBefore) ++moved;
            }
        } else if (!live.empty() && !extraFree.empty()) {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            if (it->second.extra >= 0) continue;
            int e = extraFree.back();
            extraFree.pop_back();
            ASSERT_EQ(Mem_DPtr(&extras[e], blockOf(it->second)), 1);
            it->second.extra = e;
        }
        check();
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(freed, 500);
    EXPECT_GT(refused, 10);
}

}  // namespace
