// pc_files_test.cpp -- the machine's side of the program's files and of stopping: where
// Plat_OpenRead finds a data file, what it refuses, and how a stop request from a signal
// handler reaches the host at the machine's poll points.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "expr/cfg.h"
#include "pc/machine.h"
#include "sys/cf.h"
#include "sys/platform.h"

namespace fs = std::filesystem;

namespace {

// A fresh directory as the working directory, with a data folder beside it.
class Files : public testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pcfilesXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        work_ = root_ / "work";
        data_ = root_ / "share" / "grapher";
        fs::create_directories(work_);
        fs::create_directories(data_);
        old_ = fs::current_path();
        fs::current_path(work_);
        vpc::Config cfg;
        cfg.dataDir = data_.string();
        ASSERT_TRUE(vpc::Reset(cfg));
    }
    void TearDown() override {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(root_, ec);
        vpc::Reset();
    }
    static void Write(const fs::path &p, const std::string &bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Everything the stream gives, or "<null>" when it did not open.
    static std::string Slurp(std::FILE *f) {
        if (!f) return "<null>";
        std::string s;
        int c;
        while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
        std::fclose(f);
        return s;
    }

    fs::path root_, work_, data_, old_;
};

TEST_F(Files, WorkingDirectoryFirstThenTheDataFolder) {
    Write(data_ / "a.cfg", "installed");
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead("a.cfg")), "installed");
    Write(work_ / "a.cfg", "mine");
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead("a.cfg")), "mine");
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead("nothing.cfg")), "<null>");
    EXPECT_EQ(errno, ENOENT);

    // Something of the name here that is not a readable file is the user's: it stays unread
    // and the installed one is not taken in its place.
    fs::remove(work_ / "a.cfg");
    fs::create_directory(work_ / "a.cfg");
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead("a.cfg")), "<null>");

    // Without a data folder only the working directory counts.
    vpc::Reset();
    Write(data_ / "b.cfg", "installed");
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead("b.cfg")), "<null>");
}

// The path a message names is where the file is read from, or both places it was looked for.
TEST_F(Files, FilePathNamesWhereTheFileIsTaken) {
    const std::string data = fs::canonical(data_).string();
    auto path = [](const char *name) {
        char buf[2048];
        std::memset(buf, 'z', sizeof buf);
        grapher::Plat_FilePath(name, buf, sizeof buf);
        return std::string(buf);
    };
    EXPECT_EQ(path("c.cf"), "./c.cf or " + data + "/c.cf");
    Write(data_ / "c.cf", "installed");
    EXPECT_EQ(path("c.cf"), data + "/c.cf");
    EXPECT_EQ(path("../c.cf"), "./../c.cf") << "never looked for in the folder";
    Write(work_ / "c.cf", "mine");
    EXPECT_EQ(path("c.cf"), "./c.cf");
    fs::remove(work_ / "c.cf");
    fs::create_directory(work_ / "c.cf");  // the user's, unread, and so named
    EXPECT_EQ(path("c.cf"), "./c.cf");
    EXPECT_EQ(path("/nowhere/c.cf"), "/nowhere/c.cf");
    EXPECT_EQ(path(""), "");
    // Cut to the buffer, and always ended.
    char small[5];
    grapher::Plat_FilePath("c.cf", small, sizeof small);
    EXPECT_STREQ(small, "./c.");
    // A data folder that is not there, or none: only the working directory.
    fs::remove_all(root_ / "share");
    EXPECT_EQ(path("a.cfg"), "./a.cfg");
    vpc::Reset();
    EXPECT_EQ(path("a.cfg"), "./a.cfg");
}

TEST_F(Files, TheDataFolderAnswersOnlyForNamesInsideIt) {
    Write(root_ / "share" / "secret", "outside");
    fs::create_directories(data_ / "sub");
    Write(data_ / "sub" / "x", "inside");
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead("sub/x")), "inside");
    for (const char *name : {"../secret", "sub/../../secret", ".."})
        EXPECT_EQ(Slurp(grapher::Plat_OpenRead(name)), "<null>") << name;
    // An absolute name is opened as given, never under the folder.
    Write(data_ / "abs", "folder's");
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead((work_ / "abs").c_str())), "<null>");
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead("")), "<null>");
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead(nullptr)), "<null>");
}

TEST_F(Files, FifosFoldersAndDevices) {
    // A FIFO nobody writes to opens at once and reads as empty.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead("pipe")), "");
    fs::create_directory("dir");
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead("dir")), "<null>");
    EXPECT_EQ(errno, EISDIR);
    fs::create_symlink("/dev/zero", "zero");
    EXPECT_EQ(Slurp(grapher::Plat_OpenRead("zero")), "<null>");

    // The key script's opening takes a device (a terminal, /dev/null) but never a folder,
    // and says why in words.
    const char *why = nullptr;
    EXPECT_EQ(Slurp(vpc::OpenForReading("/dev/null", true, &why)), "");
    EXPECT_EQ(Slurp(vpc::OpenForReading("/dev/null", false, &why)), "<null>");
    EXPECT_STREQ(why, "it is a device, not a file");
    EXPECT_EQ(Slurp(vpc::OpenForReading("dir", true, &why)), "<null>");
    EXPECT_STREQ(why, "it is a folder");
    EXPECT_EQ(Slurp(vpc::OpenForReading("missing", true, &why)), "<null>");
    EXPECT_STREQ(why, std::strerror(ENOENT));

    // The stream reads blocking again after the open: a writer's bytes are all there.
    ASSERT_EQ(mkfifo("fed", 0600), 0);
    std::FILE *f = vpc::OpenForReading("fed", false, nullptr);
    ASSERT_NE(f, nullptr);
    std::FILE *w = std::fopen("fed", "wb");
    ASSERT_NE(w, nullptr);
    std::string big(200000, 'q');  // more than a pipe holds: the reader must wait for it
    pid_t child = fork();
    if (child == 0) {
        std::fwrite(big.data(), 1, big.size(), w);
        std::fclose(w);
        _exit(0);
    }
    std::fclose(w);
    EXPECT_EQ(Slurp(f), big);
    int st = 0;
    waitpid(child, &st, 0);
}

// The program's three readers go through the lookup: the archive, the disk path of CF_Read
// (a "../" name) and the script runner.
TEST_F(Files, ArchiveTextAndScriptComeFromTheDataFolder) {
    std::string archive = std::string("CF") + std::string("\0\0\0\0", 4);
    Write(data_ / "c.cf", archive);
    Write(data_ / "a2.cfg", "0123456789excerpt");
    Write(data_ / "a.cfg", "no_such_command(1)\r\n");

    grapher::CFArchive a{};
    EXPECT_EQ(grapher::CF_Load(&a, "c.cf"), 1);
    char buf[32] = {};
    EXPECT_EQ(grapher::CF_Read(&a, buf, 10, 100, "../a2.cfg"), 7);
    EXPECT_STREQ(buf, "excerpt");
    EXPECT_EQ(grapher::CF_Close(&a), 1);
    // The script is found and runs (its one line fails), where a missing one gives -1.
    EXPECT_EQ(grapher::Cfg_Exec("a.cfg"), 1);
    EXPECT_EQ(grapher::Cfg_Exec("b.cfg"), -1);

    // A folder in the archive's place is a missing archive; a FIFO one without a writer.
    fs::create_directory(work_ / "c.cf");
    EXPECT_EQ(grapher::CF_Load(&a, "c.cf"), 0);
    ASSERT_EQ(mkfifo((work_ / "a2.cfg").c_str(), 0600), 0);
    EXPECT_EQ(grapher::CF_Read(nullptr, buf, 10, 100, "a2.cfg"), -1);  // cannot seek a FIFO
}

// ---- stopping ---------------------------------------------------------------------------

std::vector<int> g_stops;

TEST(Stop, ARequestReachesTheHookOnceAtAPollPoint) {
    ASSERT_TRUE(vpc::Reset());
    g_stops.clear();
    vpc::SetStopHook([](int code) {
        g_stops.push_back(code);
        // The hook's own way out reads the clock again: no second call from in there.
        (void)grapher::Plat_In8(0x3DA);
        (void)grapher::Plat_Rdtsc();
    });
    vpc::PollStop();
    (void)grapher::Plat_In8(0x3DA);
    EXPECT_TRUE(g_stops.empty());

    // Each busy wait's reading is a poll point: the status port, the time-stamp counter,
    // the BIOS tick count, and a presented frame.
    struct Point {
        const char *name;
        void (*poll)();
    } points[] = {
        {"3DAh", [] { (void)grapher::Plat_In8(0x3DA); }},
        {"rdtsc", [] { (void)grapher::Plat_Rdtsc(); }},
        {"tick", [] { (void)grapher::Plat_Read32(0x46C); }},
        {"frame", [] { grapher::Plat_FramePresented(); }},
        {"PollStop", [] { vpc::PollStop(); }},
    };
    int code = 10;
    for (const Point &p : points) {
        g_stops.clear();
        vpc::RequestStop(++code);
        p.poll();
        p.poll();
        EXPECT_EQ(g_stops, std::vector<int>{code}) << p.name;
    }
    // A stop asked for before a Reset is still delivered after it: a signal does not wait.
    g_stops.clear();
    vpc::RequestStop(15);
    ASSERT_TRUE(vpc::Reset());
    vpc::PollStop();
    EXPECT_EQ(g_stops, std::vector<int>{15});
    vpc::SetStopHook(nullptr);
}

}  // namespace
