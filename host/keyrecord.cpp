// keyrecord.cpp -- the key bytes the program receives, written down as a key script as they
// come, within the size a key script may have.

#include "host/keyrecord.h"

#include <cerrno>
#include <cstring>

#include "common/outfile.h"
#include "host/headless/keyscript.h"
#include "host/keytable.h"
#include "sys/pcfacts.h"

namespace host {

namespace {

using namespace grapher::pcfacts;

const char kHeader[] = "# keys recorded by grapher; replay: grapher --headless --keys FILE\n";
// Room kept for the last wait, so the script ends at the session's last frame.
constexpr std::size_t kTailRoom = 64;

struct KeyRecording {
    bool on = false;
    bool full = false;       // stopped at the size limit
    bool prefix = false;     // a 0xE0 came; its byte has not
    std::uint64_t last = 0;  // the frame of the last event written (0: none yet)
    std::uint64_t next = 1;  // the frame at which the script's next step starts
    std::uint64_t events = 0;
    std::FILE *log = nullptr;
    std::string text;
};

KeyRecording g_rec;

// The waits that take a script whose next step starts at frame `from` to frame `to` (each
// at most kMaxWait frames).
std::string Waits(std::uint64_t from, std::uint64_t to) {
    std::string out;
    while (from < to) {
        const std::uint64_t n = to - from < kMaxWait ? to - from : kMaxWait;
        out += "wait " + std::to_string(n) + "\n";
        from += n;
    }
    return out;
}

void Stop(std::uint64_t frame) {
    g_rec.full = true;
    if (g_rec.log)
        std::fprintf(g_rec.log,
                     "grapher: the key recording stopped at frame %llu: a key script holds at "
                     "most %zu bytes; the session goes on\n",
                     static_cast<unsigned long long>(frame), kMaxScriptBytes);
}

}  // namespace

void KeyRec_ResetState() { g_rec = KeyRecording(); }

void KeyRec_Start(std::FILE *log) {
    KeyRec_ResetState();
    g_rec.on = true;
    g_rec.log = log;
    g_rec.text = kHeader;
}

bool KeyRec_On() { return g_rec.on; }

std::uint64_t KeyRec_Events() { return g_rec.events; }

void KeyRec_Byte(std::uint64_t frame, std::uint8_t byte) {
    if (!g_rec.on || g_rec.full) return;
    if (byte == SC_PREFIX_E0) {
        g_rec.prefix = true;
        return;
    }
    const bool extended = g_rec.prefix;
    g_rec.prefix = false;
    const int usage =
        Key_UsageForScan(ScanCode{static_cast<std::uint8_t>(byte & SC_CODE_MASK), extended});
    // Every byte a front end sends comes from the key table, which names each of its keys;
    // a byte of none (no front end sends one) has no step to stand for it.
    const std::string name = Key_NameForUsage(usage);
    if (name.empty()) return;
    if (frame == 0) frame = 1;  // nothing is delivered before the first present
    const char *step = (byte & SC_BREAK) ? "up " : "down ";
    const bool join = g_rec.last != 0 && frame <= g_rec.last;
    const std::string line =
        (join ? std::string("and ") : Waits(g_rec.next, frame)) + step + name + "\n";
    if (g_rec.text.size() + line.size() + kTailRoom > kMaxScriptBytes) {
        Stop(frame);
        return;
    }
    g_rec.text += line;
    if (!join) {
        g_rec.last = frame;
        g_rec.next = frame + 1;
    }
    ++g_rec.events;
}

std::string KeyRec_Script(std::uint64_t lastFrame) {
    std::string text = g_rec.text.empty() ? std::string(kHeader) : g_rec.text;
    // A recording cut short ends where it stopped: what followed is not in it.
    if (!g_rec.full) text += Waits(g_rec.next, lastFrame);
    return text;
}

int KeyRec_Write(const std::string &path, std::uint64_t lastFrame, std::FILE *log) {
    const std::string text = KeyRec_Script(lastFrame);
    common::OutFile out;
    char why[8400];
    if (!common::Out_Open(&out, path.c_str()) ||
        !common::Out_Write(&out, text.data(), text.size()) || !common::Out_Commit(&out)) {
        common::Out_Abort(&out);
        if (log)
            std::fprintf(log, "grapher: the key recording is lost: %s\n",
                         common::Out_Message(&out, why, sizeof why));
        return 0;
    }
    if (log)
        std::fprintf(log,
                     "grapher: %llu key presses and releases in %llu frames recorded to '%s'\n",
                     static_cast<unsigned long long>(g_rec.events),
                     static_cast<unsigned long long>(lastFrame), path.c_str());
    return 1;
}

}  // namespace host
