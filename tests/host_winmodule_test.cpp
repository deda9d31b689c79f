// host_winmodule_test.cpp -- the window module's entry as the executable meets it: the module
// built beside the binaries attaches only for the table of its own build, and its window is
// harmless before it is opened.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "host/sdl/winmodule.h"

namespace {

using namespace host;

const WinHostCalls kCalls = {
    Host_QueueKeys,      Host_FlushKeys,       Host_Spin,      Host_Exit,       KeyQ_Pending,
    KeyQ_SetRepeatDelay, KeyQ_ClassifyDown,    Key_LayoutDown, Key_LayoutUp,    Key_LayoutText,
    Key_LayoutSettle,    Key_LayoutReleaseAll, vpc::Display,   vpc::RomFont8x8, vpc::PollStop,
};

WinModuleAttach Entry() {
    static void *lib = dlopen(GRAPHER_WINDOW_MODULE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(lib, nullptr) << dlerror();
    return lib ? reinterpret_cast<WinModuleAttach>(dlsym(lib, kWinModuleEntry)) : nullptr;
}

bool Untouched(const WinCalls &c) {
    const WinCalls zero{};
    return std::memcmp(&c, &zero, sizeof c) == 0;
}

TEST(WinModule, AttachesOnlyForItsOwnBuildsTable) {
    WinModuleAttach attach = Entry();
    ASSERT_NE(attach, nullptr);
    const WinModuleKey own = WinModule_Key();
    // Every field of the key counts: another version, or any record of another size.
    for (int field = 0; field < 6; ++field) {
        WinModuleKey key = own;
        switch (field) {
        case 0: key.abi += 1; break;
        case 1: key.hostCalls -= sizeof(void *); break;
        case 2: key.winCalls += sizeof(void *); break;
        case 3: key.options += 8; break;
        case 4: key.text = 0; break;
        default: break;
        }
        WinCalls out{};
        const int want = field == 5 ? 1 : 0;
        EXPECT_EQ(attach(&key, &kCalls, &out), want) << "field " << field;
        EXPECT_EQ(Untouched(out), want == 0) << "field " << field;
    }
    WinCalls out{};
    EXPECT_EQ(attach(nullptr, &kCalls, &out), 0);
    EXPECT_EQ(attach(&own, nullptr, &out), 0);
    EXPECT_EQ(attach(&own, &kCalls, nullptr), 0);
    EXPECT_TRUE(Untouched(out));
}

TEST(WinModule, ItsWindowIsHarmlessBeforeItOpens) {
    WinModuleAttach attach = Entry();
    ASSERT_NE(attach, nullptr);
    const WinModuleKey own = WinModule_Key();
    WinCalls w{};
    ASSERT_EQ(attach(&own, &kCalls, &w), 1);
    ASSERT_TRUE(w.open && w.present && w.pumpEvents && w.waitKey && w.close && w.abandon);
    EXPECT_FALSE(w.waitKey());  // no window: no key can come
    w.pumpEvents();
    w.close();
    w.close();
    w.abandon();
}

}  // namespace
