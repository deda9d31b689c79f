// keyscript_fuzz.cpp -- key scripts (--keys files, standard input) on any text: a refusal is
// one line naming its line and keeps no events; an accepted script's events are in frame
// order, each before the script's end; and the bytes it hands the controller, written down as
// a recording does and read back, are the same bytes on the same frames.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/headless/keyscript.h"
#include "host/keyrecord.h"
#include "host/keytable.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

struct Byte {
    std::uint64_t frame;
    std::uint8_t value;
};

std::vector<Byte> BytesOf(const host::KeyScript &s) {
    std::vector<Byte> out;
    for (const host::KeyEvent &e : s.events) {
        std::uint8_t b[2];
        const int n = e.down ? host::Key_MakeBytes(e.usage, b) : host::Key_BreakBytes(e.usage, b);
        for (int i = 0; i < n; ++i) out.push_back(Byte{e.frame, b[i]});
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > 16384) return -1;
    const std::string text(reinterpret_cast<const char *>(data), size);
    host::KeyScript s;
    std::string error;
    if (!host::Script_Parse(text, &s, &error)) {
        Check(error.compare(0, 5, "line ") == 0);
        Check(error.find('\n') == std::string::npos);
        Check(s.events.empty());
        return 0;
    }
    std::uint64_t last = 1;
    for (const host::KeyEvent &e : s.events) {
        Check(e.frame >= last && e.frame < s.endFrame);
        Check(host::Key_ScanForUsage(e.usage).make != 0);
        last = e.frame;
    }

    const std::vector<Byte> bytes = BytesOf(s);
    host::KeyRec_Start(nullptr);
    for (const Byte &b : bytes) host::KeyRec_Byte(b.frame, b.value);
    const std::string written = host::KeyRec_Script(s.endFrame);
    Check(written.size() <= host::kMaxScriptBytes);
    host::KeyScript back;
    Check(host::Script_Parse(written, &back, &error) == 1);
    const std::vector<Byte> again = BytesOf(back);
    // All of it, or (past the size a script may have) a part from the start.
    if (host::KeyRec_Events() == s.events.size()) {
        Check(again.size() == bytes.size());
        Check(back.endFrame == s.endFrame);
    }
    Check(again.size() <= bytes.size());
    for (std::size_t i = 0; i < again.size(); ++i)
        Check(again[i].frame == bytes[i].frame && again[i].value == bytes[i].value);
    host::KeyRec_ResetState();
    return 0;
}
