// outfile_test.cpp -- the shared output writer: whole or not at all, the modes a plain create
// would give, odd targets refused, several outputs committed together, and the temporary files
// removed by the signals that end a run.
#include "common/outfile.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
void WriteAll(const fs::path &p, const std::string &s) { std::ofstream(p, std::ios::binary) << s; }

class OutFileTest : public ::testing::Test {
protected:
  fs::path dir, home;
  void SetUp() override {
    char tmpl[] = "/tmp/grapher-outfile-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    home = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(home);
    fs::remove_all(dir);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> n;
    for (const auto &e : fs::directory_iterator(dir)) n.push_back(e.path().filename().string());
    std::sort(n.begin(), n.end());
    return n;
  }
  int Put(const char *target, const std::string &bytes, common::OutFile *o) {
    if (!common::Out_Open(o, target)) return 0;
    common::Out_Write(o, bytes.data(), bytes.size());
    return common::Out_Commit(o);
  }
};

TEST_F(OutFileTest, ReplacesWholeWithTheModeAPlainCreateGives) {
  common::OutFile o;
  mode_t mask = umask(022);
  ASSERT_EQ(Put("new.bin", "fresh", &o), 1);
  EXPECT_EQ(ReadAll("new.bin"), "fresh");
  EXPECT_EQ(fs::status("new.bin").permissions(), fs::perms(0644));
  // An existing file keeps its own mode.
  WriteAll("old.bin", "old");
  chmod("old.bin", 0640);
  ASSERT_EQ(Put("old.bin", "replaced", &o), 1);
  EXPECT_EQ(ReadAll("old.bin"), "replaced");
  EXPECT_EQ(fs::status("old.bin").permissions(), fs::perms(0640));
  umask(mask);
  // A name of the longest length a folder takes still leaves room for the temporary name.
  std::string longest(255, 'n');
  ASSERT_EQ(Put(longest.c_str(), "x", &o), 1) << o.err;
  EXPECT_EQ(Names(), (std::vector<std::string>{"new.bin", longest, "old.bin"}));
}

TEST_F(OutFileTest, AbortAndFailuresLeaveTheTargetAndNoTemporaryFile) {
  WriteAll("t", "old");
  common::OutFile o;
  ASSERT_EQ(common::Out_Open(&o, "t"), 1);
  common::Out_Write(&o, "new", 3);
  common::Out_Abort(&o);
  common::Out_Abort(&o);  // twice is harmless
  EXPECT_EQ(ReadAll("t"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"t"});

  // What a program's own signal handler calls: every open temporary file goes, the target
  // stays, and the records can still be aborted.
  common::OutFile a, b;
  ASSERT_EQ(common::Out_Open(&a, "t"), 1);
  ASSERT_EQ(common::Out_Open(&b, "u"), 1);
  common::Out_Write(&a, "new", 3);
  EXPECT_EQ(Names().size(), 3u);
  common::Out_RemoveTemporaries();
  EXPECT_EQ(Names(), std::vector<std::string>{"t"});
  common::Out_Abort(&a);
  common::Out_Abort(&b);
  EXPECT_EQ(ReadAll("t"), "old");

  // A file-size limit: the write fails with its reason.
  struct rlimit old, lim;
  getrlimit(RLIMIT_FSIZE, &old);
  lim = old;
  lim.rlim_cur = 1000;
  void (*xfsz)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &lim);
  int put = Put("t", std::string(5000, 'z'), &o);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, xfsz);
  EXPECT_EQ(put, 0);
  char msg[9000];
  EXPECT_STREQ(common::Out_Message(&o, msg, sizeof msg), "cannot write t: File too large");
  EXPECT_EQ(ReadAll("t"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"t"});

  // Nowhere to create it.
  EXPECT_EQ(Put("no/such/t", "x", &o), 0);
  EXPECT_STREQ(common::Out_Message(&o, msg, sizeof msg), "cannot create no/such/t: No such file or directory");
  EXPECT_EQ(Put("", "x", &o), 0);
}

TEST_F(OutFileTest, OddTargetsAreRefusedAndLinksWrittenThrough) {
  common::OutFile o;
  char msg[9000];
  fs::create_directory("folder");
  EXPECT_EQ(Put("folder", "x", &o), 0);
  EXPECT_STREQ(common::Out_Message(&o, msg, sizeof msg), "cannot create folder: Is a directory");
  ASSERT_EQ(mkfifo("fifo", 0644), 0);
  EXPECT_EQ(Put("fifo", "x", &o), 0);
  EXPECT_STREQ(common::Out_Message(&o, msg, sizeof msg), "cannot create fifo: not a regular file");
  EXPECT_TRUE(fs::is_fifo("fifo"));

  // A link to a file: the link stays, the file behind it is replaced.
  fs::create_directory("real");
  WriteAll("real/f", "old");
  fs::create_symlink("real/f", "link");
  ASSERT_EQ(Put("link", "new", &o), 1);
  EXPECT_TRUE(fs::is_symlink("link"));
  EXPECT_EQ(ReadAll("real/f"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator("real"), fs::directory_iterator()), 1);
  // A dangling link is replaced by the file.
  fs::create_symlink("nowhere", "dangling");
  ASSERT_EQ(Put("dangling", "made", &o), 1);
  EXPECT_FALSE(fs::is_symlink("dangling"));
  EXPECT_EQ(ReadAll("dangling"), "made");
}

TEST_F(OutFileTest, SeveralOutputsReplaceTheirTargetsOnlyTogether) {
  WriteAll("a", "old a");
  WriteAll("b", "old b");
  common::OutFile a, b;
  common::OutFile *both[2] = {&a, &b};
  ASSERT_EQ(common::Out_Open(&a, "a"), 1);
  ASSERT_EQ(common::Out_Open(&b, "b"), 1);
  common::Out_Write(&a, "new a", 5);
  // The second fails after the first is complete: neither is replaced.
  struct rlimit old, lim;
  getrlimit(RLIMIT_FSIZE, &old);
  lim = old;
  lim.rlim_cur = 4096;
  void (*xfsz)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &lim);
  std::string big(100000, 'b');
  common::Out_Write(&b, big.data(), big.size());
  int which = -1;
  int done = common::Out_CommitAll(both, 2, &which);
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, xfsz);
  EXPECT_EQ(done, 0);
  EXPECT_EQ(which, 1);
  EXPECT_EQ(ReadAll("a"), "old a");
  EXPECT_EQ(ReadAll("b"), "old b");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));

  ASSERT_EQ(common::Out_Open(&a, "a"), 1);
  ASSERT_EQ(common::Out_Open(&b, "b"), 1);
  common::Out_Write(&a, "new a", 5);
  common::Out_Write(&b, "new b", 5);
  EXPECT_EQ(common::Out_CommitAll(both, 2, &which), 1);
  EXPECT_EQ(ReadAll("a"), "new a");
  EXPECT_EQ(ReadAll("b"), "new b");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
}

// An output that never takes another file's place: whatever holds a name when the file is
// placed (a file made after the output was opened, a folder, a link to nowhere) keeps it,
// the sealed file waits for another name, and only a free name is taken.
TEST_F(OutFileTest, NewFilesTakeOnlyFreeNames) {
  mode_t mask = umask(022);
  WriteAll("shot", "someone's");
  chmod("shot", 0600);
  common::OutFile o;
  ASSERT_EQ(common::Out_OpenNew(&o, "shot"), 1);
  ASSERT_EQ(common::Out_Write(&o, "picture", 7), 1);
  WriteAll("shot 2", "made meanwhile");
  fs::create_directory("shot 3");
  fs::create_symlink("nowhere", "shot 4");
  for (const char *taken : {"shot", "shot 2", "shot 3", "shot 4"})
    EXPECT_EQ(common::Out_CommitNew(&o, taken), -1) << taken;
  EXPECT_EQ(ReadAll("shot"), "someone's");
  EXPECT_EQ(ReadAll("shot 2"), "made meanwhile");
  EXPECT_TRUE(fs::is_directory("shot 3"));
  EXPECT_TRUE(fs::is_symlink("shot 4"));
  EXPECT_FALSE(fs::exists(fs::path("nowhere")));
  EXPECT_EQ(common::Out_CommitNew(&o, "shot 5"), 1);
  EXPECT_EQ(ReadAll("shot 5"), "picture");
  EXPECT_EQ(fs::status("shot 5").permissions(), fs::perms(0644)) << "a new file's mode";
  umask(mask);
  EXPECT_EQ(Names(), (std::vector<std::string>{"shot", "shot 2", "shot 3", "shot 4", "shot 5"}));

  // Opened where a folder stands: the folder plays no part.
  ASSERT_EQ(common::Out_OpenNew(&o, "shot 3"), 1);
  common::Out_Write(&o, "x", 1);
  EXPECT_EQ(common::Out_CommitNew(&o, "shot 6"), 1);
  EXPECT_EQ(ReadAll("shot 6"), "x");

  // Given up after a taken name: nothing is left.
  ASSERT_EQ(common::Out_OpenNew(&o, "shot"), 1);
  EXPECT_EQ(common::Out_CommitNew(&o, "shot"), -1);
  common::Out_Abort(&o);
  EXPECT_EQ(Names().size(), 6u);

  // A name that cannot be made, and a write that failed, fail with their reason.
  char msg[9000];
  ASSERT_EQ(common::Out_OpenNew(&o, "t"), 1);
  EXPECT_EQ(common::Out_CommitNew(&o, "no/such/t"), 0);
  EXPECT_STREQ(common::Out_Message(&o, msg, sizeof msg),
               "cannot create no/such/t: No such file or directory");
  EXPECT_EQ(Names().size(), 6u);
  struct rlimit old, lim;
  getrlimit(RLIMIT_FSIZE, &old);
  lim = old;
  lim.rlim_cur = 1000;
  void (*xfsz)(int) = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &lim);
  ASSERT_EQ(common::Out_OpenNew(&o, "big"), 1);
  std::string big(5000, 'z');
  common::Out_Write(&o, big.data(), big.size());
  int placed = common::Out_CommitNew(&o, "big");
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, xfsz);
  EXPECT_EQ(placed, 0);
  EXPECT_EQ(Names().size(), 6u);
  EXPECT_EQ(common::Out_OpenNew(&o, ""), 0);
}

// A run ended by SIGINT, SIGTERM or SIGHUP while writing removes its temporary files and
// still ends with that signal; an ignored signal stays ignored.
TEST_F(OutFileTest, EndingSignalsRemoveTemporaryFilesAndKeepTheirStatus) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    WriteAll("t", "old");
    pid_t pid = fork();
    if (pid == 0) {
      signal(sig, SIG_DFL);  // as a fresh tool starts
      common::OutFile a, b;
      if (!common::Out_Open(&a, "t") || !common::Out_Open(&b, "u")) _exit(3);
      common::Out_Write(&a, "half", 4);
      raise(sig);
      _exit(4);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(st)) << "status " << WEXITSTATUS(st);
    EXPECT_EQ(WTERMSIG(st), sig);
    EXPECT_EQ(ReadAll("t"), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"t"});
  }
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGHUP, SIG_IGN);
    common::OutFile a;
    if (!common::Out_Open(&a, "t")) _exit(3);
    raise(SIGHUP);
    common::Out_Write(&a, "new", 3);
    _exit(common::Out_Commit(&a) ? 0 : 5);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  EXPECT_EQ(ReadAll("t"), "new");
}

}  // namespace
