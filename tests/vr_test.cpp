// vr_test.cpp -- the variable registry: conversions, names, pruning, refusals, and a long
// randomised run against a model while other dynamic blocks move the nodes around.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "expr_fixture.h"

using namespace grapher;

namespace {

class VrTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { exprtest::Boot(); }
};

VRNode *Child(VRNode *n, char c) { return n ? n->child[VR_CIndex(c)] : nullptr; }

struct Conv {
    int from;
    double fromv;  // the source value (int and float sources hold exactly this)
    int to;
    double want;   // the destination's value
};

const Conv kConv[] = {
    {1, 7, 2, 7},
    {1, 16777217, 2, 16777216},        // nearest float
    {1, 16777217, 3, 16777217},        // exact
    {1, -5, 1, -5},
    {2, -2.9f, 1, -2},                 // toward zero
    {2, 2.9f, 1, 2},
    {2, 3e9f, 1, INT32_MIN},           // outside the range
    {2, std::numeric_limits<float>::quiet_NaN(), 1, INT32_MIN},
    {2, 0.1f, 3, static_cast<double>(0.1f)},
    {3, 3.1400001049041748, 2, 3.14f},
    {3, 12.7, 2, 12.7f},
    {3, -2.9, 1, -2},
    {3, 2147483647.9, 1, 2147483647},
    {3, 1e300, 2, std::numeric_limits<float>::infinity()},
    {3, 1e300, 1, INT32_MIN},
    {3, 0.1, 3, 0.1},
};

// Storage big enough for any type, with its value read back as a double.
struct Box {
    union {
        std::int32_t i;
        float f;
        double d;
    };
    void Put(int type, double v) {
        d = 0;
        if (type == 1) i = static_cast<std::int32_t>(v);
        if (type == 2) f = static_cast<float>(v);
        if (type == 3) d = v;
    }
    double Read(int type) const { return type == 1 ? i : type == 2 ? static_cast<double>(f) : d; }
};

void ExpectSame(double got, double want) {
    if (std::isnan(want)) EXPECT_TRUE(std::isnan(got));
    else EXPECT_EQ(got, want);
}

TEST_F(VrTest, SetAndGetConvert) {
    for (const Conv &c : kConv) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " " << c.fromv);
        // VR_Set: the source value converted into a variable of the destination type.
        Box dst, src;
        dst.Put(c.to, 0);
        src.Put(c.from, c.fromv);
        ASSERT_EQ(VR_New("conv", c.to, &dst), 1);
        EXPECT_EQ(VR_Set("CONV", &src, c.from), 1);
        ExpectSame(dst.Read(c.to), c.want);
        ASSERT_EQ(VR_Delete("conv"), 1);
        // VR_Get: a variable of the source type read as the destination type.
        Box out;
        out.Put(c.to, 0);
        ASSERT_EQ(VR_New("conv", c.from, &src), 1);
        EXPECT_EQ(VR_Get("Conv", &out, c.to), 1);
        ExpectSame(out.Read(c.to), c.want);
        ASSERT_EQ(VR_Delete("conv"), 1);
    }
}

TEST_F(VrTest, TypesOutsideTheTableAreRefused) {
    Box b;
    b.Put(2, 1.5);
    float v = 4;
    ASSERT_EQ(VR_New("oddtype", 9, &b), 1);
    EXPECT_EQ(VR_Get("oddtype", &v, 2), 0);
    EXPECT_EQ(VR_Set("oddtype", &v, 2), 0);
    ASSERT_EQ(VR_New("goodtype", 2, &b), 1);
    EXPECT_EQ(VR_Get("goodtype", &v, 4), 0);
    EXPECT_EQ(VR_Get("goodtype", &v, 0), 0);
    EXPECT_EQ(VR_Set("goodtype", &v, -1), 0);
    EXPECT_EQ(v, 4.0f);
    EXPECT_EQ(b.f, 1.5f);
    EXPECT_EQ(VR_Delete("oddtype"), 1);
    EXPECT_EQ(VR_Delete("goodtype"), 1);
}

TEST_F(VrTest, NamesFoldCaseAndExistingNamesStay) {
    std::int32_t a = 41, other = 0;
    ASSERT_EQ(VR_New("caseful", 1, &a), 1);
    float f = 0;
    EXPECT_EQ(VR_Get("CASEFUL", &f, 2), 1);
    EXPECT_EQ(f, 41.0f);
    EXPECT_EQ(VR_New("CaseFul", 3, &other), -1);
    VRVar *v = VR_FindName("casefuL");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, 1);
    EXPECT_EQ(v->ptr, &a);
    EXPECT_EQ(VR_Delete("CASEFUL"), 1);
    EXPECT_EQ(VR_FindName("caseful"), nullptr);
}

TEST_F(VrTest, InvalidNamesAreRejectedEverywhere) {
    std::int32_t s = 5;
    ASSERT_EQ(VR_New("good", 1, &s), 1);
    const char *bad[] = {"", "$good", "go od", "go.od", "good ", "g\xE9", "-", "good$"};
    for (const char *n : bad) {
        SCOPED_TRACE(n);
        std::int32_t v = 77;
        EXPECT_EQ(VR_New(n, 1, &v), 0);
        EXPECT_EQ(VR_FindName(n), nullptr);
        EXPECT_EQ(VR_Set(n, &v, 1), 0);
        EXPECT_EQ(VR_Get(n, &v, 1), 0);
        EXPECT_EQ(v, 77);
        EXPECT_EQ(VR_Delete(n), 0);
    }
    EXPECT_EQ(s, 5);
    EXPECT_EQ(VR_Delete("good"), 1);
}

TEST_F(VrTest, DeletePrunesOnlyTheNodesTheNameAloneNeeded) {
    std::int32_t s = 1;
    const std::uint8_t *fill = mem_dheapwsk;
    const int entries = mem_wsk;

    // ab and a: deleting ab drops only the node of b.
    ASSERT_EQ(VR_New("pab", 1, &s), 1);
    ASSERT_EQ(VR_New("pa", 1, &s), 1);
    EXPECT_EQ(VR_Delete("pab"), 1);
    VRNode *pa = Child(Child(vr_tab, 'p'), 'a');
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(Child(pa, 'b'), nullptr);
    EXPECT_NE(VR_FindName("pa"), nullptr);
    EXPECT_EQ(VR_Delete("pa"), 1);
    EXPECT_EQ(Child(vr_tab, 'p'), nullptr);  // the whole branch went
    EXPECT_EQ(mem_dheapwsk, fill);
    EXPECT_EQ(mem_wsk, entries);

    // ab and ac: deleting ab keeps a, which still leads to c.
    ASSERT_EQ(VR_New("pab", 1, &s), 1);
    ASSERT_EQ(VR_New("pac", 1, &s), 1);
    EXPECT_EQ(VR_Delete("pab"), 1);
    pa = Child(Child(vr_tab, 'p'), 'a');
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(Child(pa, 'b'), nullptr);
    EXPECT_NE(Child(pa, 'c'), nullptr);
    EXPECT_NE(VR_FindName("pac"), nullptr);

    // A prefix without a variable of its own is not a variable.
    const std::uint8_t *before = mem_dheapwsk;
    EXPECT_EQ(VR_Delete("pa"), 0);
    EXPECT_EQ(VR_Delete("p"), 0);
    EXPECT_EQ(VR_Delete("pacx"), 0);
    EXPECT_EQ(mem_dheapwsk, before);
    EXPECT_NE(VR_FindName("pac"), nullptr);
    EXPECT_EQ(VR_Delete("pac"), 1);
    EXPECT_EQ(VR_Delete("pac"), 0);
    EXPECT_EQ(mem_dheapwsk, fill);
    EXPECT_EQ(mem_wsk, entries);
}

TEST_F(VrTest, RawAccessorsNeverReachPastTheStorage) {
    struct {
        std::int32_t v;
        std::int32_t guard;
    } narrow = {3, 0x5A5A5A5A};
    double wide = 2.5;
    ASSERT_EQ(VR_New("rawi", 1, &narrow.v), 1);
    ASSERT_EQ(VR_New("rawd", 3, &wide), 1);
    EXPECT_EQ(VR_Set_i("rawi", -9), 1);
    EXPECT_EQ(VR_Get_i("RAWI"), -9);
    EXPECT_EQ(VR_Set_d("rawi", 1.0), 0);  // 8 bytes into 4 would overrun
    EXPECT_EQ(VR_Get_d("rawi"), 0.0);
    EXPECT_EQ(narrow.v, -9);
    EXPECT_EQ(narrow.guard, 0x5A5A5A5A);
    EXPECT_EQ(VR_Set_d("rawd", -0.25), 1);
    EXPECT_EQ(VR_Get_d("rawd"), -0.25);
    EXPECT_EQ(VR_Set_f("nosuchraw", 1.0f), 0);
    EXPECT_EQ(VR_Get_f("nosuchraw"), 0.0f);
    EXPECT_EQ(VR_Delete("rawi"), 1);
    EXPECT_EQ(VR_Delete("rawd"), 1);
}

TEST_F(VrTest, ReadOnlyVariablesRefuseWrites) {
    std::int32_t w = 320;
    ASSERT_EQ(VR_New("rowidth", VR_INT | VR_RDONLY, &w), 1);
    float f = 1;
    EXPECT_EQ(VR_Set("rowidth", &f, 2), 0);
    EXPECT_EQ(VR_Set_i("rowidth", 5), 0);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(VR_Get("rowidth", &f, 2), 1);
    EXPECT_EQ(f, 320.0f);
    EXPECT_EQ(VR_Get_i("rowidth"), 320);
    EXPECT_EQ(Expr_Comp("$rowidth/2"), 160.0f);
    EXPECT_EQ(VR_Delete("rowidth"), 1);
}

// With the owner table one entry short, a node is made but its parent link is not: the
// creation fails, and the half-made node is reused later and pruned cleanly.
TEST_F(VrTest, ExhaustedOwnerTableFailsCleanly) {
    std::int32_t s = 1;
    const std::uint8_t *fill = mem_dheapwsk;
    const int entries = mem_wsk;
    std::vector<void *> fillers(MEM_MAXENTRIES, nullptr);
    int used = 0;
    while (mem_wsk < MEM_MAXENTRIES - 1) ASSERT_EQ(Mem_DAlloc(&fillers[used++], 8), 1);
    EXPECT_EQ(VR_New("exh", 1, &s), 0);
    EXPECT_EQ(VR_FindName("exh"), nullptr);
    while (used > 0) ASSERT_EQ(Mem_DFree(&fillers[--used]), 1);
    EXPECT_EQ(VR_New("exh", 1, &s), 1);
    EXPECT_EQ(VR_Get_i("exh"), 1);
    EXPECT_EQ(VR_Delete("exh"), 1);
    EXPECT_EQ(Child(vr_tab, 'e'), nullptr);
    EXPECT_EQ(mem_dheapwsk, fill);
    EXPECT_EQ(mem_wsk, entries);
}

// Long random runs of creations and deletions, with other dynamic blocks allocated and
// freed in between so that the registry's nodes keep moving.  After every step each name
// of the model is found with its storage, and names outside it are not.
TEST_F(VrTest, RandomRunAgainstAModel) {
    std::mt19937 rng(77u);
    const char alphabet[] = "ab_1";
    auto name = [&]() {
        std::string n = "r";
        int len = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < len; ++k) n += alphabet[rng() % 4];
        return n;
    };
    const std::uint8_t *fill = mem_dheapwsk;
    const int entries = mem_wsk;
    std::map<std::string, std::int32_t *> model;
    std::vector<std::int32_t> storage(512);
    std::vector<void *> others(16, nullptr);
    for (int step = 0; step < 3000; ++step) {
        std::string n = name();
        std::uint32_t op = rng() % 8;
        if (op < 3) {
            std::int32_t *addr = &storage[rng() % storage.size()];
            int r = VR_New(n.c_str(), 1, addr);
            if (model.count(n)) {
                EXPECT_EQ(r, -1);
            } else {
                ASSERT_EQ(r, 1);
                model[n] = addr;
            }
        } else if (op < 6) {
            int r = VR_Delete(n.c_str());
            EXPECT_EQ(r, model.count(n) ? 1 : 0) << n;
            model.erase(n);
        } else {
            void *&slot = others[rng() % others.size()];
            if (slot) ASSERT_EQ(Mem_DFree(&slot), 1);
            else ASSERT_EQ(Mem_DAlloc(&slot, 8 + rng() % 200), 1);
        }
        for (const auto &kv : model) {
            VRVar *v = VR_FindName(kv.first.c_str());
            ASSERT_NE(v, nullptr) << kv.first;
            ASSERT_EQ(v->ptr, kv.second);
            ASSERT_EQ(v->type, 1);
        }
        std::string probe = name();
        ASSERT_EQ(VR_FindName(probe.c_str()) != nullptr, model.count(probe) == 1) << probe;
    }
    for (const auto &kv : model) ASSERT_EQ(VR_Delete(kv.first.c_str()), 1);
    for (void *&slot : others)
        if (slot) {
            ASSERT_EQ(Mem_DFree(&slot), 1);
        }
    EXPECT_EQ(Child(vr_tab, 'r'), nullptr);
    EXPECT_EQ(mem_dheapwsk, fill);
    EXPECT_EQ(mem_wsk, entries);
}

}  // namespace
