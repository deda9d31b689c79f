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
    {VR_INT, 7, VR_FLOAT, 7},
    {VR_INT, 16777217, VR_FLOAT, 16777216},     // nearest float
    {VR_INT, 16777217, VR_DOUBLE, 16777217},    // exact
    {VR_INT, -5, VR_INT, -5},
    {VR_FLOAT, -2.9f, VR_INT, -2},              // toward zero
    {VR_FLOAT, 2.9f, VR_INT, 2},
    {VR_FLOAT, 3e9f, VR_INT, INT32_MIN},        // outside the range
    {VR_FLOAT, std::numeric_limits<float>::quiet_NaN(), VR_INT, INT32_MIN},
    {VR_FLOAT, 0.1f, VR_DOUBLE, static_cast<double>(0.1f)},
    {VR_DOUBLE, 3.1400001049041748, VR_FLOAT, 3.14f},
    {VR_DOUBLE, 12.7, VR_FLOAT, 12.7f},
    {VR_DOUBLE, -2.9, VR_INT, -2},
    {VR_DOUBLE, 2147483647.9, VR_INT, 2147483647},
    {VR_DOUBLE, 1e300, VR_FLOAT, std::numeric_limits<float>::infinity()},
    {VR_DOUBLE, 1e300, VR_INT, INT32_MIN},
    {VR_DOUBLE, 0.1, VR_DOUBLE, 0.1},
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
        if (type == VR_INT) i = static_cast<std::int32_t>(v);
        if (type == VR_FLOAT) f = static_cast<float>(v);
        if (type == VR_DOUBLE) d = v;
    }
    double Read(int type) const {
        return type == VR_INT ? i : type == VR_FLOAT ? static_cast<double>(f) : d;
    }
};

void ExpectSame(double got, double want) {
    if (std::isnan(want)) EXPECT_TRUE(std::isnan(got));
    else EXPECT_EQ(got, want);
}

// The numbers behind the names are fixed: they are what a VRVar's type holds, and "del"
// gives the user VR_Delete's result as its value.
static_assert(VR_INT == 1 && VR_FLOAT == 2 && VR_DOUBLE == 3 && VR_RDONLY == 0x100, "types");
static_assert(VR_OK == 1 && VR_FAIL == 0 && VR_EXISTS == -1 && VR_ELINK == -1 && VR_ENODE == -2,
              "results");

TEST_F(VrTest, SetAndGetConvert) {
    for (const Conv &c : kConv) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " " << c.fromv);
        // VR_Set: the source value converted into a variable of the destination type.
        Box dst, src;
        dst.Put(c.to, 0);
        src.Put(c.from, c.fromv);
        ASSERT_EQ(VR_New("conv", c.to, &dst), VR_OK);
        EXPECT_EQ(VR_Set("CONV", &src, c.from), VR_OK);
        ExpectSame(dst.Read(c.to), c.want);
        ASSERT_EQ(VR_Delete("conv"), VR_OK);
        // VR_Get: a variable of the source type read as the destination type.
        Box out;
        out.Put(c.to, 0);
        ASSERT_EQ(VR_New("conv", c.from, &src), VR_OK);
        EXPECT_EQ(VR_Get("Conv", &out, c.to), VR_OK);
        ExpectSame(out.Read(c.to), c.want);
        ASSERT_EQ(VR_Delete("conv"), VR_OK);
    }
}

TEST_F(VrTest, TypesOutsideTheTableAreRefused) {
    Box b;
    b.Put(VR_FLOAT, 1.5);
    float v = 4;
    ASSERT_EQ(VR_New("oddtype", 9, &b), VR_OK);
    EXPECT_EQ(VR_Get("oddtype", &v, VR_FLOAT), VR_FAIL);
    EXPECT_EQ(VR_Set("oddtype", &v, VR_FLOAT), VR_FAIL);
    ASSERT_EQ(VR_New("goodtype", VR_FLOAT, &b), VR_OK);
    EXPECT_EQ(VR_Get("goodtype", &v, 4), VR_FAIL);
    EXPECT_EQ(VR_Get("goodtype", &v, 0), VR_FAIL);
    EXPECT_EQ(VR_Set("goodtype", &v, -1), VR_FAIL);
    EXPECT_EQ(v, 4.0f);
    EXPECT_EQ(b.f, 1.5f);
    EXPECT_EQ(VR_Delete("oddtype"), VR_OK);
    EXPECT_EQ(VR_Delete("goodtype"), VR_OK);
}

TEST_F(VrTest, NamesFoldCaseAndExistingNamesStay) {
    std::int32_t a = 41, other = 0;
    ASSERT_EQ(VR_New("caseful", VR_INT, &a), VR_OK);
    float f = 0;
    EXPECT_EQ(VR_Get("CASEFUL", &f, VR_FLOAT), VR_OK);
    EXPECT_EQ(f, 41.0f);
    EXPECT_EQ(VR_New("CaseFul", VR_DOUBLE, &other), VR_EXISTS);
    VRVar *v = VR_FindName("casefuL");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->type, VR_INT);
    EXPECT_EQ(v->ptr, &a);
    EXPECT_EQ(VR_Delete("CASEFUL"), VR_OK);
    EXPECT_EQ(VR_FindName("caseful"), nullptr);
}

TEST_F(VrTest, InvalidNamesAreRejectedEverywhere) {
    std::int32_t s = 5;
    ASSERT_EQ(VR_New("good", VR_INT, &s), VR_OK);
    const char *bad[] = {"", "$good", "go od", "go.od", "good ", "g\xE9", "-", "good$"};
    for (const char *n : bad) {
        SCOPED_TRACE(n);
        std::int32_t v = 77;
        EXPECT_EQ(VR_New(n, VR_INT, &v), VR_FAIL);
        EXPECT_EQ(VR_FindName(n), nullptr);
        EXPECT_EQ(VR_Set(n, &v, VR_INT), VR_FAIL);
        EXPECT_EQ(VR_Get(n, &v, VR_INT), VR_FAIL);
        EXPECT_EQ(v, 77);
        EXPECT_EQ(VR_Delete(n), VR_FAIL);
    }
    EXPECT_EQ(s, 5);
    EXPECT_EQ(VR_Delete("good"), VR_OK);
}

TEST_F(VrTest, DeletePrunesOnlyTheNodesTheNameAloneNeeded) {
    std::int32_t s = 1;
    const std::uint8_t *fill = mem_dheapwsk;
    const int entries = mem_wsk;

    // ab and a: deleting ab drops only the node of b.
    ASSERT_EQ(VR_New("pab", VR_INT, &s), VR_OK);
    ASSERT_EQ(VR_New("pa", VR_INT, &s), VR_OK);
    EXPECT_EQ(VR_Delete("pab"), VR_OK);
    VRNode *pa = Child(Child(vr_tab, 'p'), 'a');
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(Child(pa, 'b'), nullptr);
    EXPECT_NE(VR_FindName("pa"), nullptr);
    EXPECT_EQ(VR_Delete("pa"), VR_OK);
    EXPECT_EQ(Child(vr_tab, 'p'), nullptr);  // the whole branch went
    EXPECT_EQ(mem_dheapwsk, fill);
    EXPECT_EQ(mem_wsk, entries);

    // ab and ac: deleting ab keeps a, which still leads to c.
    ASSERT_EQ(VR_New("pab", VR_INT, &s), VR_OK);
    ASSERT_EQ(VR_New("pac", VR_INT, &s), VR_OK);
    EXPECT_EQ(VR_Delete("pab"), VR_OK);
    pa = Child(Child(vr_tab, 'p'), 'a');
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(Child(pa, 'b'), nullptr);
    EXPECT_NE(Child(pa, 'c'), nullptr);
    EXPECT_NE(VR_FindName("pac"), nullptr);

    // A prefix without a variable of its own is not a variable.
    const std::uint8_t *before = mem_dheapwsk;
    EXPECT_EQ(VR_Delete("pa"), VR_FAIL);
    EXPECT_EQ(VR_Delete("p"), VR_FAIL);
    EXPECT_EQ(VR_Delete("pacx"), VR_FAIL);
    EXPECT_EQ(mem_dheapwsk, before);
    EXPECT_NE(VR_FindName("pac"), nullptr);
    EXPECT_EQ(VR_Delete("pac"), VR_OK);
    EXPECT_EQ(VR_Delete("pac"), VR_FAIL);
    EXPECT_EQ(mem_dheapwsk, fill);
    EXPECT_EQ(mem_wsk, entries);
}

TEST_F(VrTest, RawAccessorsNeverReachPastTheStorage) {
    struct {
        std::int32_t v;
        std::int32_t guard;
    } narrow = {3, 0x5A5A5A5A};
    double wide = 2.5;
    ASSERT_EQ(VR_New("rawi", VR_INT, &narrow.v), VR_OK);
    ASSERT_EQ(VR_New("rawd", VR_DOUBLE, &wide), VR_OK);
    EXPECT_EQ(VR_Set_i("rawi", -9), VR_OK);
    EXPECT_EQ(VR_Get_i("RAWI"), -9);
    EXPECT_EQ(VR_Set_d("rawi", 1.0), VR_FAIL);  // 8 bytes into 4 would overrun
    EXPECT_EQ(VR_Get_d("rawi"), 0.0);
    EXPECT_EQ(narrow.v, -9);
    EXPECT_EQ(narrow.guard, 0x5A5A5A5A);
    EXPECT_EQ(VR_Set_d("rawd", -0.25), VR_OK);
    EXPECT_EQ(VR_Get_d("rawd"), -0.25);
    EXPECT_EQ(VR_Set_f("nosuchraw", 1.0f), VR_FAIL);
    EXPECT_EQ(VR_Get_f("nosuchraw"), 0.0f);
    EXPECT_EQ(VR_Delete("rawi"), VR_OK);
    EXPECT_EQ(VR_Delete("rawd"), VR_OK);
}

TEST_F(VrTest, ReadOnlyVariablesRefuseWrites) {
    std::int32_t w = 320;
    ASSERT_EQ(VR_New("rowidth", VR_INT | VR_RDONLY, &w), VR_OK);
    float f = 1;
    EXPECT_EQ(VR_Set("rowidth", &f, VR_FLOAT), VR_FAIL);
    EXPECT_EQ(VR_Set_i("rowidth", 5), VR_FAIL);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(VR_Get("rowidth", &f, VR_FLOAT), VR_OK);
    EXPECT_EQ(f, 320.0f);
    EXPECT_EQ(VR_Get_i("rowidth"), 320);
    EXPECT_EQ(Expr_Comp("$rowidth/2"), 160.0f);
    EXPECT_EQ(VR_Delete("rowidth"), VR_OK);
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
    EXPECT_EQ(VR_New("exh", VR_INT, &s), VR_FAIL);
    EXPECT_EQ(VR_FindName("exh"), nullptr);
    while (used > 0) ASSERT_EQ(Mem_DFree(&fillers[--used]), 1);
    EXPECT_EQ(VR_New("exh", VR_INT, &s), VR_OK);
    EXPECT_EQ(VR_Get_i("exh"), 1);
    EXPECT_EQ(VR_Delete("exh"), VR_OK);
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
            int r = VR_New(n.c_str(), VR_INT, addr);
            if (model.count(n)) {
                EXPECT_EQ(r, VR_EXISTS);
            } else {
                ASSERT_EQ(r, VR_OK);
                model[n] = addr;
            }
        } else if (op < 6) {
            int r = VR_Delete(n.c_str());
            EXPECT_EQ(r, model.count(n) ? VR_OK : VR_FAIL) << n;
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
            ASSERT_EQ(v->type, VR_INT);
        }
        std::string probe = name();
        ASSERT_EQ(VR_FindName(probe.c_str()) != nullptr, model.count(probe) == 1) << probe;
    }
    for (const auto &kv : model) ASSERT_EQ(VR_Delete(kv.first.c_str()), VR_OK);
    for (void *&slot : others)
        if (slot) {
            ASSERT_EQ(Mem_DFree(&slot), 1);
        }
    EXPECT_EQ(Child(vr_tab, 'r'), nullptr);
    EXPECT_EQ(mem_dheapwsk, fill);
    EXPECT_EQ(mem_wsk, entries);
}

}  // namespace
