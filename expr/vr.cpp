// vr.cpp -- the variable registry: a trie of dynamic-heap nodes naming typed storage.
#include "expr/vr.h"

#include <cstring>

#include "expr/alphabet.h"
#include "sys/mem.h"
#include "sys/num.h"

namespace grapher {

VRNode *vr_tab = nullptr;

static_assert(int(VR_NCHILD) == int(NAME_NCHARS) && int(VR_END) == int(NAME_END),
              "the trie is indexed by the alphabet of names");

int VR_CIndex(int ch) { return Name_Index(ch); }

int InitVR() {
    if (!Mem_DAlloc(&vr_tab, sizeof(VRNode))) return 0;
    std::memset(vr_tab, 0, sizeof(VRNode));
    return 1;
}

namespace {

enum { MAXNAME = 256 };

// Character indexes of the first len bytes of s; false when one is not a name character.
bool Indexes(const char *s, int len, int *idx) {
    for (int k = 0; k < len; ++k) {
        int i = VR_CIndex(s[k]);
        if (i < 0 || i == VR_END) return false;
        idx[k] = i;
    }
    return true;
}

// Length of a zero-terminated name, or -1 when it has an invalid character or is longer
// than MAXNAME (no registered name can be: every node costs 600 bytes of a 1 MiB heap).
int NameLen(const char *name) {
    if (!name) return -1;
    int n = 0;
    for (;; ++n) {
        if (n > MAXNAME) return -1;
        int i = VR_CIndex(name[n]);
        if (i < 0) return -1;
        if (i == VR_END) return n;
    }
}

// The node reached by the first depth indexes, read afresh through the owner slots.
VRNode *Walk(const int *idx, int depth) {
    VRNode *n = vr_tab;
    for (int k = 0; n && k < depth; ++k) n = n->child[idx[k]];
    return n;
}

VRVar *FindN(const char *s, int len) {
    VRNode *n = Name_Walk(vr_tab, s, len);
    return n ? n->var : nullptr;
}

VRVar *Find(const char *name) {
    int len = NameLen(name);
    if (len <= 0) return nullptr;
    return FindN(name, len);
}

inline int BaseType(std::int32_t t) { return t & VR_TYPEMASK; }

// A value of one of the three types, read for conversion.
struct Num {
    bool isint;
    std::int32_t i;
    double d;
};

bool Load(const void *src, int type, Num *v) {
    switch (type) {
    case VR_INT:
        std::memcpy(&v->i, src, 4);
        v->isint = true;
        v->d = v->i;
        return true;
    case VR_FLOAT: {
        float f;
        std::memcpy(&f, src, 4);
        v->isint = false;
        v->d = f;
        return true;
    }
    case VR_DOUBLE:
        std::memcpy(&v->d, src, 8);
        v->isint = false;
        return true;
    default: return false;
    }
}

bool Store(void *dst, int type, const Num &v) {
    switch (type) {
    case VR_INT: {
        std::int32_t i = v.isint ? v.i : TruncI32(v.d);
        std::memcpy(dst, &i, 4);
        return true;
    }
    case VR_FLOAT: {
        float f = v.isint ? static_cast<float>(v.i) : static_cast<float>(v.d);
        std::memcpy(dst, &f, 4);
        return true;
    }
    case VR_DOUBLE: {
        double d = v.isint ? static_cast<double>(v.i) : v.d;
        std::memcpy(dst, &d, 8);
        return true;
    }
    default: return false;
    }
}

int GetVar(const VRVar *var, void *dst, std::int32_t dsttype) {
    if (!var || !dst || !var->ptr) return VR_FAIL;
    Num v;
    if (dsttype < VR_INT || dsttype > VR_DOUBLE) return VR_FAIL;
    if (!Load(var->ptr, BaseType(var->type), &v)) return VR_FAIL;
    return Store(dst, dsttype, v) ? VR_OK : VR_FAIL;
}

// The variable a raw access of width bytes may touch, or null.
VRVar *RawVar(const char *name, int width, bool write) {
    VRVar *v = Find(name);
    if (!v || !v->ptr) return nullptr;
    if (write && (v->type & VR_RDONLY)) return nullptr;
    int t = BaseType(v->type);
    if (t < VR_INT || t > VR_DOUBLE) return nullptr;
    if (width == 8 && t != VR_DOUBLE) return nullptr;
    return v;
}

}  // namespace

int VR_New(const char *name, std::int32_t type, void *addr) {
    int len = NameLen(name);
    if (len <= 0 || !vr_tab) return VR_FAIL;
    VRNode *n = vr_tab;
    for (int k = 0; k < len; ++k) {
        int i = VR_CIndex(name[k]);
        if (!n->child[i]) {
            // Allocating moves nothing, so n stays good across these calls.
            if (!Mem_DAlloc(&n->child[i], sizeof(VRNode))) return VR_FAIL;
            VRNode *c = n->child[i];
            std::memset(c, 0, sizeof(VRNode));
            if (Mem_DPtr(&c->parent[i], n) != 1) {
                c->parent[i] = nullptr;
                return VR_FAIL;
            }
        }
        n = n->child[i];
    }
    if (n->var) return VR_EXISTS;
    if (!Mem_DAlloc(&n->var, sizeof(VRVar))) return VR_FAIL;
    n->var->type = type;
    n->var->ptr = addr;
    return VR_OK;
}

int VR_Delete(const char *name) {
    int len = NameLen(name);
    if (len <= 0 || !vr_tab) return VR_FAIL;
    int idx[MAXNAME];
    if (!Indexes(name, len, idx)) return VR_FAIL;
    VRNode *n = Walk(idx, len);
    if (!n || !n->var) return VR_FAIL;
    if (!Mem_DFree(&n->var)) return VR_FAIL;
    // Prune from the leaf up.  Every free may move blocks, so each step re-reads its nodes
    // from the root; depth 0 is the root, which is never released.
    for (int d = len; d > 0; --d) {
        n = Walk(idx, d);
        if (!n) return VR_OK;
        if (n->var) return VR_OK;
        for (int i = 0; i < VR_NCHILD; ++i)
            if (n->child[i]) return VR_OK;
        const int i = idx[d - 1];
        // A node whose link was never registered (its Mem_DPtr failed) has none to drop.
        if (n->parent[i] && !Mem_DFree(&n->parent[i])) return VR_ELINK;
        VRNode *parent = Walk(idx, d - 1);
        if (!parent || !Mem_DFree(&parent->child[i])) return VR_ENODE;
    }
    return VR_OK;
}

VRVar *VR_FindName(const char *name) { return Find(name); }

int VR_Set(const char *name, const void *src, std::int32_t srctype) {
    VRVar *var = Find(name);
    if (!var || !src || !var->ptr) return VR_FAIL;
    if (var->type & VR_RDONLY) return VR_FAIL;
    Num v;
    if (!Load(src, srctype, &v)) return VR_FAIL;
    return Store(var->ptr, BaseType(var->type), v) ? VR_OK : VR_FAIL;
}

int VR_Get(const char *name, void *dst, std::int32_t dsttype) {
    return GetVar(Find(name), dst, dsttype);
}

int VR_GetN(const char *s, int len, void *dst, std::int32_t dsttype) {
    return GetVar(FindN(s, len), dst, dsttype);
}

int VR_Set_f(const char *name, float v) {
    VRVar *var = RawVar(name, 4, true);
    if (!var) return VR_FAIL;
    std::memcpy(var->ptr, &v, 4);
    return VR_OK;
}

int VR_Set_i(const char *name, std::int32_t v) {
    VRVar *var = RawVar(name, 4, true);
    if (!var) return VR_FAIL;
    std::memcpy(var->ptr, &v, 4);
    return VR_OK;
}

int VR_Set_d(const char *name, double v) {
    VRVar *var = RawVar(name, 8, true);
    if (!var) return VR_FAIL;
    std::memcpy(var->ptr, &v, 8);
    return VR_OK;
}

// The value of a variable read as T (its width sizeof(T)); 0 when there is none.
template <typename T>
static T ReadVar(const char *name) {
    VRVar *var = RawVar(name, static_cast<int>(sizeof(T)), false);
    T v = 0;
    if (var) std::memcpy(&v, var->ptr, sizeof(T));
    return v;
}

float VR_Get_f(const char *name) { return ReadVar<float>(name); }
std::int32_t VR_Get_i(const char *name) { return ReadVar<std::int32_t>(name); }
double VR_Get_d(const char *name) { return ReadVar<double>(name); }

void VR_ResetState() { vr_tab = nullptr; }

}  // namespace grapher
