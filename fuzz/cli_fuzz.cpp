// cli_fuzz.cpp -- the command line and the page's share links: the input's NUL-separated
// parts are an argv for the host option parser, whose -e texts then become keys; the whole
// input is also a #e= hash for the page's decoder, whose text must come back through the
// link encoder.  Nothing here touches a file or starts the program.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/headless/keyscript.h"
#include "host/options.h"
#include "host/web/webfront.h"
#include "ui/console.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool OneLine(const std::string &s) { return !s.empty() && s.find('\n') == std::string::npos; }

void Options(const std::uint8_t *data, std::size_t size) {
    std::vector<std::string> args{"grapher"};
    std::string cur;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    args.push_back(cur);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    host::HostOptions opt;
    std::string error;
    if (!host::Host_ParseOptions(static_cast<int>(args.size()), argv.data(), &opt, &error)) {
        Check(OneLine(error));
        return;
    }
    Check(error.empty());
    if (!opt.shotFile.empty() && !opt.help && !opt.version) {
        Check(opt.headless && opt.shotFormat != host::ShotFormat::None);
        Check(!(opt.aspect && opt.shotFormat == host::ShotFormat::Bmp));
    }
    Check(opt.scale >= 0 && opt.scale <= host::kMaxScale);
    if (!opt.recordFile.empty() && !opt.help && !opt.version) {
        const std::string &r = opt.recordFile;
        Check(r.size() >= 4);
        std::string ext = r.substr(r.size() - 4);
        for (char &c : ext)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        Check(ext == ".gif");
    }

    host::KeyScript script;
    if (!host::Script_FromTexts(opt.texts, &script, &error)) {
        Check(OneLine(error) && script.events.empty());
        // The message is safe on a terminal: no control characters of the text in it.
        for (char c : error) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
        return;
    }
    // What is typed fits the edit line, and the console key comes only at the very end.
    for (std::size_t i = 0; i < opt.texts.size(); ++i) {
        const std::string &t = opt.texts[i];
        const bool closes = i + 1 == opt.texts.size() && !t.empty() && t.back() == '~';
        const std::size_t n = closes ? t.size() - 1 : t.size();
        Check(n <= static_cast<std::size_t>(grapher::CON_MAXLINE));
        for (std::size_t k = 0; k < n; ++k) Check(t[k] != '~' && t[k] != '`');
    }
    std::uint64_t last = 1;
    for (const host::KeyEvent &e : script.events) {
        Check(e.frame >= last && e.frame < script.endFrame);
        last = e.frame;
    }
    Check(host::Script_SettledFrame(script) >= script.endFrame);
    Check(host::Script_SettledFrame(script) >= 2);
}

void Hash(const std::uint8_t *data, std::size_t size) {
    std::string hash = "#e=" + std::string(reinterpret_cast<const char *>(data), size);
    std::string text;
    if (!host::Web_HashText(hash.c_str(), &text)) {
        Check(text.empty());
        return;
    }
    Check(text.size() <= host::kMaxHashText);
    if (text.find('\0') != std::string::npos) return;
    // The link of any decoded text decodes to that text again (when it stays within bounds).
    const std::string link = host::Web_LinkText(text.c_str());
    std::string back;
    const int ok = host::Web_HashText(("#e=" + link).c_str(), &back);
    Check(ok == (link.size() <= host::kMaxHashText ? 1 : 0));
    if (ok) Check(back == text);
    for (std::size_t i = 0; i < text.size() && i < 64; ++i) Check(!host::Script_NameChar(text, i).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size > 8192) return -1;
    Options(data, size);
    Hash(data, size);
    return 0;
}
