// vr.h -- the variable registry: typed names for storage owned elsewhere, kept in a
// character trie whose nodes are blocks of the relocating dynamic heap.
//
// Every link of the trie (child, parent, var) is a registered owner slot, so the trie stays
// whole when blocks move; an address of a node or a VRVar taken by a caller is good only
// until the next free of any dynamic block.  The storage a variable refers to never moves.
#pragma once

#include <cstdint>

namespace grapher {

enum {
    VR_INT = 1,     // signed 32-bit integer
    VR_FLOAT = 2,   // 32-bit float
    VR_DOUBLE = 3,  // 64-bit float
    // Or-ed into a type given to VR_New: VR_Set and the typed setters refuse to write the
    // variable (for storage whose owner must not be changed behind its back).  Reads and
    // the listing are unaffected.
    VR_RDONLY = 0x100,
    VR_TYPEMASK = 0xFF  // the type proper, without VR_RDONLY
};

// What the registry's functions return.  "del" gives VR_Delete's result to the user as its
// value, so these numbers are part of the console's language.
enum {
    VR_OK = 1,       // done
    VR_FAIL = 0,     // an empty or invalid name, no such variable, a refused type or write,
                     // or the dynamic heap (space or owner table) is full
    VR_EXISTS = -1,  // VR_New: the name has a variable already, which stays as it was
    VR_ELINK = -1,   // VR_Delete: a parent link could not be released (the variable is gone)
    VR_ENODE = -2    // VR_Delete: a node could not be released (the variable is gone)
};

struct VRVar {
    std::int32_t type;
    void *ptr;
};

enum { VR_NCHILD = 37, VR_END = 37 };

struct VRNode {
    VRNode *child[VR_NCHILD];
    VRNode *parent[VR_NCHILD];  // only the slot of this node's own character is used
    VRVar *var;
};

// Root of the registry's trie, a dynamic-heap block owned by this variable; null before InitVR.
extern VRNode *vr_tab;
// No registry, as at program start; its nodes are the dynamic heap's to forget.
void VR_ResetState();

// 1, or 0 when the root node cannot be allocated (as every module's Init).
int InitVR();
// The same alphabet as the function table: letters 0-25 (case folded), digits 26-35,
// '_' 36, the zero byte 37, anything else -1.
int VR_CIndex(int ch);

// VR_OK created; VR_FAIL empty or invalid name, or the dynamic heap (space or owner table)
// is full; VR_EXISTS the name exists (the variable stays as it was).
int VR_New(const char *name, std::int32_t type, void *addr);
// VR_OK deleted; VR_FAIL invalid name, no variable, or its record could not be released;
// VR_ELINK / VR_ENODE a parent link / a node could not be released while pruning (the
// variable is gone).
int VR_Delete(const char *name);
VRVar *VR_FindName(const char *name);

// Converted reads and writes (VR_INT, VR_FLOAT, VR_DOUBLE): VR_OK, or VR_FAIL when the
// variable does not exist, when a type (given or stored) is none of the three, or, for
// VR_Set, when the variable is read-only.
int VR_Set(const char *name, const void *src, std::int32_t srctype);
int VR_Get(const char *name, void *dst, std::int32_t dsttype);
// VR_Get for the first len bytes of s: the evaluator reads names out of its program text.
int VR_GetN(const char *s, int len, void *dst, std::int32_t dsttype);

// Raw reads and writes of the storage as the named type, without conversion (the setters
// give VR_OK or VR_FAIL; a getter gives 0 for a refused variable).  The double forms
// refuse a variable whose storage is 4 bytes wide, which they would overrun.
int VR_Set_f(const char *name, float v);
int VR_Set_i(const char *name, std::int32_t v);
int VR_Set_d(const char *name, double v);
float VR_Get_f(const char *name);
std::int32_t VR_Get_i(const char *name);
double VR_Get_d(const char *name);

}  // namespace grapher
