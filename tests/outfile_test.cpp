// outfile_test.cpp -- the shared output writer: whole or not at all, the modes a plain create
// would give, odd targets refused, several outputs committed together (and a set cut short
// finished by the next open), the folder lock, and the temporary files removed by the signals
// that end a run.
#include "common/outfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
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

// A run ended by any of the signals that end a process from outside, while writing, removes
// its temporary files and still ends with that signal; an ignored signal stays ignored.
TEST_F(OutFileTest, EndingSignalsRemoveTemporaryFilesAndKeepTheirStatus) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGXCPU, SIGPIPE}) {
    SCOPED_TRACE(strsignal(sig));
    WriteAll("t", "old");
    pid_t pid = fork();
    if (pid == 0) {
      signal(sig, SIG_DFL);  // as a fresh tool starts
      struct rlimit none = {0, 0};
      setrlimit(RLIMIT_CORE, &none);  // SIGQUIT and SIGXCPU would dump a core
      // More outputs than the fixed slots hold: the handler finds the others too.
      common::OutFile files[12];
      for (int i = 0; i < 12; ++i)
        if (!common::Out_Open(&files[i], i == 0 ? "t" : ("u" + std::to_string(i)).c_str())) _exit(3);
      common::Out_Write(&files[0], "half", 4);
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

// A set cut short by a kill among its renames, as it leaves the folder: the record of which
// temporary file becomes which name, the temporary files not yet renamed.
class OutFileSetTest : public OutFileTest {
protected:
  std::string Record(const std::vector<std::pair<std::string, std::string>> &pairs,
                     const std::string &end = "end\n") {
    std::string r = "outfile replacing 1\n";
    for (const auto &p : pairs) r += p.first + '\0' + p.second + '\0';
    return r + end;
  }
  // a and b hold their old bytes, their new ones wait in temporary files named as Out_Open
  // names them, and the record says so.
  void LeaveHalfDone(bool firstRenamed) {
    WriteAll("a", firstRenamed ? "new a" : "old a");
    WriteAll("b", "old b");
    if (!firstRenamed) WriteAll("a.tmpAbC123", "new a");
    WriteAll("b.tmpXyZ789", "new b");
    WriteAll(".outfile-replacing", Record({{"a.tmpAbC123", "a"}, {"b.tmpXyZ789", "b"}}));
  }
  // Holds the folder's lock in a child for `seconds`; returns its pid once it holds it.
  pid_t HoldLock(double seconds) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open(".", O_RDONLY | O_DIRECTORY);
      if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(3);
      if (write(ready[1], "x", 1) != 1) _exit(4);
      usleep(static_cast<useconds_t>(seconds * 1e6));
      _exit(0);
    }
    char c;
    close(ready[1]);
    if (read(ready[0], &c, 1) != 1) pid = -1;
    close(ready[0]);
    return pid;
  }
};

// The next open of either name, plain or as one of a set, finishes the set forward and says so
// in one line; Out_Settle does the same before a read.  A record of another set stays.
TEST_F(OutFileSetTest, AnOpenFinishesTheSetAKillLeftHalfDone) {
  const struct {
    const char *what;
    bool firstRenamed;
    const char *open;  // "plain", "together" or "settle"
    const char *name;
  } cases[] = {
      {"plain open of the second name", false, "plain", "b"},
      {"set open of the first name", false, "together", "a"},
      {"the first already renamed", true, "plain", "a"},
      {"a read of the second name", false, "settle", "b"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string &n : Names()) fs::remove(dir / n);
    LeaveHalfDone(c.firstRenamed);
    common::OutFile o;
    testing::internal::CaptureStderr();
    int ok = std::string(c.open) == "plain"      ? common::Out_Open(&o, c.name)
             : std::string(c.open) == "together" ? common::Out_OpenTogether(&o, c.name)
                                                 : common::Out_Settle(&o, c.name);
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(ok, 1) << o.err;
    common::Out_Abort(&o);
    EXPECT_EQ(ReadAll("a"), "new a");
    EXPECT_EQ(ReadAll("b"), "new b");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(err, "outfile_test: finished replacing a, b, which an earlier run left half done\n");
  }
  // Not its business: a record that names neither c nor anything of c's stays as it is.
  LeaveHalfDone(false);
  common::OutFile o;
  ASSERT_EQ(common::Out_Open(&o, "c"), 1);
  common::Out_Abort(&o);
  EXPECT_EQ(ReadAll("a"), "old a");
  EXPECT_TRUE(fs::exists(".outfile-replacing"));
}

// Only a record of temporary files and targets of its own folder, in the shape this writer
// makes, is followed.  Any other is refused with one line by a set's open (whose own commit
// could not get past it) and left for a person; a plain open passes it over.
TEST_F(OutFileSetTest, ARecordThatNamesSomethingElseIsLeftAlone) {
  fs::create_directory("sub");
  const struct {
    const char *what;
    std::string record;
    std::function<void()> also;
  } cases[] = {
      {"a target in another folder", Record({{"a.tmpAbC123", "sub/a"}}), [] {}},
      {"a target up the tree", Record({{"a.tmpAbC123", ".."}}), [] {}},
      {"a temporary file of another name", Record({{"passwd", "a"}}), [] {}},
      {"a temporary file of another target", Record({{"b.tmpXyZ789", "a"}}), [] {}},
      {"no end line", Record({{"a.tmpAbC123", "a"}}, ""), [] {}},
      {"another head", "something else\n" + Record({{"a.tmpAbC123", "a"}}).substr(20), [] {}},
      {"no pairs", Record({}), [] {}},
      {"a temporary file that is a link", Record({{"a.tmpAbC123", "a"}}),
       [] {
         fs::remove("a.tmpAbC123");
         fs::create_symlink("/etc/hostname", "a.tmpAbC123");
       }},
      {"a target that is a folder", Record({{"b.tmpXyZ789", "b"}}),
       [] {
         fs::remove("b");
         fs::create_directory("b");
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    for (const std::string &n : Names())
      if (n != "sub") fs::remove_all(dir / n);
    WriteAll("a", "old a");
    WriteAll("b", "old b");
    WriteAll("a.tmpAbC123", "new a");
    WriteAll("b.tmpXyZ789", "new b");
    WriteAll(".outfile-replacing", c.record);
    c.also();
    const std::vector<std::string> before = Names();
    common::OutFile o;
    ASSERT_EQ(common::Out_OpenTogether(&o, "a"), 0);
    EXPECT_EQ(o.err, common::OUT_ERECORD);
    char msg[9000];
    EXPECT_STREQ(common::Out_Message(&o, msg, sizeof msg),
                 "cannot create a: the unfinished replacement recorded in .outfile-replacing there "
                 "names something else; it is left for you to look at");
    EXPECT_EQ(ReadAll(".outfile-replacing"), c.record);
    EXPECT_EQ(Names(), before);
    if (fs::is_regular_file("a")) {
      EXPECT_EQ(ReadAll("a"), "old a");
    }
    // A plain output of the folder is written all the same.
    ASSERT_EQ(Put("c", "c", &o), 1);
    EXPECT_EQ(ReadAll(".outfile-replacing"), c.record);
    fs::remove("c");
  }
  // The record itself a link: refused too, and never followed.
  for (const std::string &n : Names())
    if (n != "sub") fs::remove_all(dir / n);
  WriteAll("sub/record", Record({{"a.tmpAbC123", "a"}}));
  fs::create_symlink("sub/record", ".outfile-replacing");
  WriteAll("a.tmpAbC123", "new a");
  common::OutFile o;
  EXPECT_EQ(common::Out_OpenTogether(&o, "a"), 0);
  EXPECT_EQ(o.err, common::OUT_ERECORD);
  EXPECT_FALSE(fs::exists("a"));
}

// A set of more outputs than the fixed slots, each closed as soon as it is written: the commit
// leaves the new files and nothing else, and writes its record before the first rename.
TEST_F(OutFileSetTest, ManyOutputsSealedOneByOneCommitTogether) {
  const int n = 40;
  std::vector<common::OutFile> files(n);
  std::vector<common::OutFile *> all;
  for (int i = 0; i < n; ++i) {
    const std::string name = "p" + std::to_string(i);
    WriteAll(name, "old");
    ASSERT_EQ(common::Out_OpenTogether(&files[i], name.c_str()), 1);
    common::Out_Write(&files[i], name.data(), name.size());
    ASSERT_EQ(common::Out_Seal(&files[i]), 1);
    EXPECT_EQ(files[i].f, nullptr);
    all.push_back(&files[i]);
  }
  EXPECT_EQ(Names().size(), 2u * n);
  int which = -1;
  ASSERT_EQ(common::Out_CommitAll(all.data(), n, &which), 1);
  EXPECT_EQ(Names().size(), static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) EXPECT_EQ(ReadAll("p" + std::to_string(i)), "p" + std::to_string(i));

  // A set in a folder where an earlier run's record waits: that record is finished first.
  LeaveHalfDone(false);
  common::OutFile c, d;
  ASSERT_EQ(common::Out_OpenTogether(&c, "c"), 1);
  ASSERT_EQ(common::Out_OpenTogether(&d, "d"), 1);
  common::OutFile *cd[2] = {&c, &d};
  testing::internal::CaptureStderr();
  EXPECT_EQ(common::Out_CommitAll(cd, 2, &which), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("finished replacing a, b"), std::string::npos);
  EXPECT_EQ(ReadAll("a"), "new a");
  EXPECT_EQ(ReadAll("b"), "new b");
  EXPECT_FALSE(fs::exists(".outfile-replacing"));
}

// Two runs writing a set in one folder take turns: a set's open waits for the lock another
// process holds and goes on once it is let go.  (Its bound is measured end to end, with a
// tool, in tools_faults_test.)
TEST_F(OutFileSetTest, ASetWaitsForTheFolderLock) {
  pid_t holder = HoldLock(0.4);
  ASSERT_GT(holder, 0);
  auto t0 = std::chrono::steady_clock::now();
  common::OutFile o;
  ASSERT_EQ(common::Out_OpenTogether(&o, "x"), 1);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(waited, 0.3);
  int st = 0;
  EXPECT_EQ(waitpid(holder, &st, 0), holder);
  // Held by this process now: a second output of the set shares the lock instead of waiting.
  common::OutFile p;
  t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(common::Out_OpenTogether(&p, "y"), 1);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 0.2);
  common::Out_Abort(&o);
  common::Out_Abort(&p);
  // Let go with the last of them: another process gets it at once.
  pid_t next = HoldLock(0);
  ASSERT_GT(next, 0);
  EXPECT_EQ(waitpid(next, &st, 0), next);
  // A plain output never waits for it.
  holder = HoldLock(5);
  ASSERT_GT(holder, 0);
  t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Put("z", "z", &o), 1);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
  kill(holder, SIGKILL);
  waitpid(holder, &st, 0);
}

}  // namespace
