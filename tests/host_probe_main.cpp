// host_probe_main.cpp -- a small program run under the real host entry by the host's
// end-to-end tests: it talks to the machine only through the door and reports what it sees.
//
// GRAPHER_PROBE selects what it does:
//   keys     installs a keyboard handler, presents frames forever and prints every byte
//            the handler reads as "key <frame> <hex>" (frame: the present it arrived in)
//   pattern  like keys, but first sets mode 13h, loads a palette and draws stripes and a
//            bottom band (see the window test), and presents at about 100 frames a second
//   bios     reads keys through INT 16h until it answers 0, printing "bios <hex AX>"
//   moving   like keys in mode 13h, with pixel 0 set to the frame's number before each of
//            the first GRAPHER_PROBE_STILL presents (all of them without it), and before
//            each present GRAPHER_PROBE_RETRACES (default 0) retraces waited for at 3DAh
// Every mode prints "probe started" first; Esc (make code 01h) ends the program with
// exit(0); the exit handler prints "exit handler after <frames> frames" (and presents two
// more frames first when GRAPHER_PROBE_EXIT_PRESENTS is set).

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host.h"
#include "sys/platform.h"

namespace {

std::uint64_t g_frame = 0;  // the present under way (or the last one)
bool g_esc = false;

void ExitHandler() {
    // GRAPHER_PROBE_EXIT_PRESENTS: the handler presents frames of its own on the way out,
    // as a program restoring its screen might.
    if (std::getenv("GRAPHER_PROBE_EXIT_PRESENTS")) {
        grapher::Plat_FramePresented();
        grapher::Plat_FramePresented();
    }
    std::printf("exit handler after %llu frames\n", static_cast<unsigned long long>(g_frame));
    std::fflush(stdout);
}

void KeyHandler() {
    std::uint8_t b = grapher::Plat_In8(0x60);
    std::printf("key %llu %02x\n", static_cast<unsigned long long>(g_frame), b);
    std::fflush(stdout);
    if (b == 0x01) g_esc = true;
    grapher::Plat_Out8(0x20, 0x20);
}

void SetMode13() {
    grapher::RealRegs r;
    std::memset(&r, 0, sizeof r);
    r.eax = 0x0013;
    grapher::Plat_RealInt(0x10, &r);
}

// The stripes: colour 1-8, 40 pixels wide each, over rows 0-179; colour 9 on rows 180-199.
// Their DAC values are chosen so that no two share a component pattern.
const std::uint8_t kPatternDac[10][3] = {
    {0, 0, 0},   {63, 0, 0},  {0, 63, 0},  {0, 0, 63},  {63, 63, 0},
    {0, 63, 63}, {63, 0, 63}, {21, 42, 63}, {10, 20, 30}, {32, 16, 1},
};

void DrawPattern() {
    grapher::Plat_Out8(0x3C8, 0);
    for (const auto &c : kPatternDac)
        for (std::uint8_t v : c) grapher::Plat_Out8(0x3C9, v);
    static std::uint8_t frame[320 * 200];
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            frame[y * 320 + x] = static_cast<std::uint8_t>(y >= 180 ? 9 : 1 + x / 40);
    grapher::Plat_CopyTo(0xA0000, frame, sizeof frame);
}

unsigned long EnvNumber(const char *name, unsigned long otherwise) {
    const char *v = std::getenv(name);
    return v && *v ? std::strtoul(v, nullptr, 10) : otherwise;
}

// Waits for the start of a retrace, as a program polling the status port does.
void WaitRetrace() {
    while (grapher::Plat_In8(0x3DA) & 8) {
    }
    while (!(grapher::Plat_In8(0x3DA) & 8)) {
    }
}

[[noreturn]] void PresentForever(bool paced, bool moving = false) {
    grapher::PlatVector v{KeyHandler, grapher::Plat_CodeSel()};
    grapher::Plat_SetVector(0x09, &v);
    grapher::Plat_Sti();
    const unsigned long still = EnvNumber("GRAPHER_PROBE_STILL", ~0ul);
    const unsigned long retraces = EnvNumber("GRAPHER_PROBE_RETRACES", 0);
    for (;;) {
        ++g_frame;
        for (unsigned long i = 0; moving && i < retraces; ++i) WaitRetrace();
        if (moving && g_frame <= still)
            grapher::Plat_Write8(0xA0000, static_cast<std::uint8_t>(g_frame));
        grapher::Plat_FramePresented();
        if (g_esc) std::exit(0);
        if (paced) {
            struct timespec ts = {0, 10 * 1000 * 1000};
            nanosleep(&ts, nullptr);
        }
    }
}

int ProbeMain() {
    std::printf("probe started\n");
    std::fflush(stdout);
    std::atexit(ExitHandler);
    const char *mode = std::getenv("GRAPHER_PROBE");
    if (mode == nullptr) mode = "keys";
    if (std::strcmp(mode, "keys") == 0) PresentForever(false);
    if (std::strcmp(mode, "pattern") == 0) {
        SetMode13();
        DrawPattern();
        PresentForever(true);
    }
    if (std::strcmp(mode, "moving") == 0) {
        SetMode13();
        PresentForever(false, true);
    }
    if (std::strcmp(mode, "bios") == 0) {
        for (;;) {
            grapher::RealRegs r;
            std::memset(&r, 0, sizeof r);
            r.eax = 0x1000;
            grapher::Plat_RealInt(0x16, &r);
            std::uint16_t ax = static_cast<std::uint16_t>(r.eax);
            std::printf("bios %04x\n", ax);
            if (ax == 0) return 0;
        }
    }
    std::printf("unknown probe mode %s\n", mode);
    return 3;
}

}  // namespace

int main(int argc, char **argv) { return host::Host_Run(argc, argv, ProbeMain); }
