// tools_faults_test.cpp -- the six tools under faults of their environment: killed at random
// moments while they replace an existing output, a file-size limit, a full file system, a
// capped address space, a closed or broken standard output.  After every fault each output is
// either the old file or a complete new one, and no temporary file is left but from SIGKILL.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/tools_fixture.h"

namespace {

using toolrun::Bytes;
using toolrun::ReadAll;
using toolrun::WriteAll;
namespace fs = std::filesystem;

const char kRom[] = "/usr/share/seabios/vgabios-isavga.bin";

// One way of running a tool so that it replaces outputs that exist already.
struct Scenario {
  std::string name;                  // for messages
  std::string tool;                  // the binary in GRAPHER_BIN_DIR
  std::vector<std::string> args;
  Bytes input;                       // standard input
  std::function<void(const fs::path &)> inputs;  // writes the tool's inputs into the run folder
  std::vector<std::string> outputs;  // relative to the run folder
  Bytes old = "an older output\n";   // what every output holds before the run
};

Bytes Bmp24(int w, int h, int seed) {
  const int stride = (w * 3 + 3) & ~3;
  Bytes b(54 + (size_t)stride * h, '\0');
  b[0] = 'B';
  b[1] = 'M';
  toolrun::Put32(b, 2, b.size());
  toolrun::Put32(b, 10, 54);
  toolrun::Put32(b, 14, 40);
  toolrun::Put32(b, 18, w);
  toolrun::Put32(b, 22, h);
  toolrun::Put16(b, 26, 1);
  toolrun::Put16(b, 28, 24);
  toolrun::Put32(b, 34, (unsigned long)stride * h);
  for (size_t i = 54; i < b.size(); i++) b[i] = (char)((i * 7 + seed) & 0xFF);
  return b;
}

Bytes Bmp8Sheet(int w, int h) {
  const int stride = (w + 3) & ~3;
  Bytes b(1078 + (size_t)stride * h, '\0');
  b[0] = 'B';
  b[1] = 'M';
  toolrun::Put32(b, 2, b.size());
  toolrun::Put32(b, 10, 1078);
  toolrun::Put32(b, 14, 40);
  toolrun::Put32(b, 18, w);
  toolrun::Put32(b, 22, h);
  toolrun::Put16(b, 26, 1);
  toolrun::Put16(b, 28, 8);
  toolrun::Put32(b, 34, (unsigned long)stride * h);
  for (size_t i = 54; i < b.size(); i++) b[i] = (char)(i * 13 & 0xFF);
  return b;
}

std::vector<Scenario> Scenarios() {
  std::vector<Scenario> s;
  s.push_back({"arcmake", "arcmake", {}, "c.cf\n",
               [](const fs::path &d) {
                 Bytes list;
                 for (int i = 0; i < 4; i++) {
                   std::string n = "f" + std::to_string(i);
                   WriteAll(d / n, Bytes(1 << 20, (char)('a' + i)));
                   list += n + "\r\n";
                 }
                 WriteAll(d / "FILELIST.TXT", list);
               },
               {"c.cf"}});
  s.push_back({"glyphbake", "glyphbake", {}, "",
               [](const fs::path &d) {
                 Bytes src(1, (char)255);
                 for (int i = 0; i < 255; i++) src += (char)i;
                 src += "\x10\x10";
                 for (int i = 0; i < 255 * 256; i++) src += (char)(i % 3);
                 WriteAll(d / "font.bin", src);
               },
               {"fnt(16x16).bin"}});
  s.push_back({"asmsplit", "asmsplit", {}, "",
               [](const fs::path &d) {
                 Bytes src;
                 for (int i = 0; i < 20000; i++)
                   src += (i % 100 == 0 ? (i % 200 ? ".data\r\n" : ".code\r\n") : "mov eax, " + std::to_string(i) + "\r\n");
                 WriteAll(d / "a.asm", src);
                 WriteAll(d / "flist.txt", "a.asm\r\n");
               },
               {"asm_code.asm", "asm_data.asm"}});
  s.push_back({"sheetpack", "sheetpack", {}, "",
               [](const fs::path &d) {
                 for (int i = 0; i < 3; i++) WriteAll(d / ("p" + std::to_string(i) + ".bmp"), Bmp24(301, 300, i));
               },
               {"pbm.bmp", "bmdesc.txt"}});
  s.push_back({"sheetpack -u", "sheetpack", {"-u"}, "",
               [](const fs::path &d) {
                 WriteAll(d / "pbm.bmp", Bmp8Sheet(900, 300));
                 WriteAll(d / "bmdesc.txt", "3\nq0.bmp 300 300\nq1.bmp 300 200\nq2.bmp 300 100\n");
               },
               {"../q0.bmp", "../q1.bmp", "../q2.bmp"}});
  s.push_back({"mkempty", "mkempty", {}, "e1\ne2\ne3\ne4\n1\n", [](const fs::path &) {},
               {"e1", "e2", "e3", "e4", "1"}});
  if (fs::exists(kRom))
    s.push_back({"ROMGLYPH", "ROMGLYPH", {}, "", [](const fs::path &) {}, {"biosfont.h"}});
  return s;
}

struct Limits {
  long fsize = -1;  // bytes, RLIMIT_FSIZE
  long as = -1;     // bytes, RLIMIT_AS
  const char *out = "/dev/null";  // standard output
};

struct Outcome {
  int status = -1;  // exit status, or -1
  int signal = 0;   // the signal that ended it, or 0
  Bytes err;
};

// Starts the tool in `cwd` with `input` on standard input and standard output to nowhere;
// standard error goes to a pipe (read by Wait), which no file-size limit cuts.
int g_errPipe = -1;

pid_t Start(const Scenario &s, const fs::path &cwd, const fs::path &in, const fs::path &, const Limits &lim) {
  int ep[2];
  if (pipe(ep) != 0) return -1;
  std::string bin = std::string(GRAPHER_BIN_DIR) + "/" + s.tool;
  std::vector<std::string> args = {bin};
  args.insert(args.end(), s.args.begin(), s.args.end());
  pid_t pid = fork();
  if (pid != 0) {
    close(ep[1]);
    g_errPipe = ep[0];
    return pid;
  }
  close(ep[0]);
  if (chdir(cwd.c_str()) != 0) _exit(120);
  int fd = open(in.c_str(), O_RDONLY);
  int out = open(lim.out, O_WRONLY);
  if (fd < 0 || out < 0) _exit(121);
  dup2(fd, 0);
  dup2(out, 1);
  dup2(ep[1], 2);
  if (lim.fsize >= 0) {
    struct rlimit r = {(rlim_t)lim.fsize, (rlim_t)lim.fsize};
    setrlimit(RLIMIT_FSIZE, &r);
  }
  if (lim.as >= 0) {
    struct rlimit r = {(rlim_t)lim.as, (rlim_t)lim.as};
    setrlimit(RLIMIT_AS, &r);
  }
  // The test's own signal state must not leak into the tool.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGXFSZ, SIG_DFL);
  std::vector<char *> argv;
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(bin.c_str(), argv.data());
  _exit(122);
}

Outcome Wait(pid_t pid, const fs::path &) {
  int st = 0;
  Outcome o;
  char chunk[4096];
  ssize_t n;
  while ((n = read(g_errPipe, chunk, sizeof chunk)) > 0) o.err.append(chunk, (size_t)n);
  close(g_errPipe);
  g_errPipe = -1;
  if (waitpid(pid, &st, 0) == pid) {
    if (WIFEXITED(st)) o.status = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) o.signal = WTERMSIG(st);
  }
  return o;
}

// A scenario's folders: the parent (where sheetpack -u writes) and the run folder inside it.
class FaultTest : public toolrun::ToolDir {
protected:
  fs::path work, side;

  void Prepare(const Scenario &s, const fs::path &root) {
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::create_directories(root / "w");
    work = root / "w";
    s.inputs(work);
    for (const std::string &o : s.outputs) WriteAll(work / o, s.old);
  }

  std::set<std::string> Names(const fs::path &root) const {
    std::set<std::string> names;
    for (const auto &e : fs::recursive_directory_iterator(root)) names.insert(fs::relative(e.path(), root).string());
    return names;
  }

  Outcome RunOnce(const Scenario &s, const Limits &lim = Limits()) {
    side = dir / "io";
    fs::create_directories(side);
    WriteAll(side / "in", s.input);
    pid_t pid = Start(s, work, side / "in", side / "err", lim);
    return Wait(pid, side / "err");
  }

  // The outputs a clean run makes, and how long it takes.
  std::map<std::string, Bytes> Reference(const Scenario &s, double *seconds) {
    Prepare(s, dir / "ref");
    auto t0 = std::chrono::steady_clock::now();
    Outcome o = RunOnce(s);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(o.status, 0) << s.name << ": " << o.err;
    std::map<std::string, Bytes> out;
    for (const std::string &n : s.outputs) {
      out[n] = ReadAll(work / n);
      EXPECT_NE(out[n], s.old) << s.name << " " << n;
    }
    return out;
  }

  // Every output old or new; returns the temporary files left (removing them).
  int Check(const Scenario &s, const fs::path &root, const std::set<std::string> &before,
            const std::map<std::string, Bytes> &fresh, int *kept, int *replaced) {
    for (const std::string &n : s.outputs) {
      Bytes now = ReadAll(work / n);
      bool isOld = now == s.old, isNew = now == fresh.at(n);
      EXPECT_TRUE(isOld || isNew) << s.name << ": " << n << " is neither the old file nor the new one ("
                                  << now.size() << " bytes)";
      if (isOld) ++*kept;
      if (isNew && !isOld) ++*replaced;
    }
    int temps = 0;
    for (const std::string &n : Names(root)) {
      if (before.count(n)) continue;
      EXPECT_NE(n.find(".tmp"), std::string::npos) << s.name << ": unexpected file " << n;
      fs::remove(root / n);
      ++temps;
    }
    return temps;
  }
};

std::mt19937 &Rng() {
  static std::mt19937 rng(20261223);
  return rng;
}

void SleepFor(double seconds) {
  struct timespec ts;
  ts.tv_sec = (time_t)seconds;
  ts.tv_nsec = (long)((seconds - (double)ts.tv_sec) * 1e9);
  nanosleep(&ts, nullptr);
}

// Kills each tool at random moments of its run; SIGKILL may leave a temporary file (the one
// thing no program can clean up after), SIGTERM, SIGINT and SIGHUP may not.
TEST_F(FaultTest, KilledAtRandomMomentsLeavesTheOldOutputOrTheNewOne) {
  const int kKills = 20, kTerms = 6;
  for (const Scenario &s : Scenarios()) {
    SCOPED_TRACE(s.name);
    double took = 0;
    std::map<std::string, Bytes> fresh = Reference(s, &took);
    const fs::path root = dir / "trial";
    int killed = 0, kept = 0, replaced = 0, temps = 0, termed = 0, termTemps = 0;
    for (int t = 0; t < kKills + kTerms; t++) {
      const bool term = t >= kKills;
      const int sig = term ? (t % 3 == 0 ? SIGINT : t % 3 == 1 ? SIGTERM : SIGHUP) : SIGKILL;
      Prepare(s, root);
      const std::set<std::string> before = Names(root);
      WriteAll(dir / "in", s.input);
      pid_t pid = Start(s, work, dir / "in", dir / "err", Limits());
      SleepFor(std::uniform_real_distribution<double>(0, took * 1.2)(Rng()));
      kill(pid, sig);
      Outcome o = Wait(pid, dir / "err");
      EXPECT_TRUE(o.signal == sig || o.status == 0) << "status " << o.status << " signal " << o.signal << " " << o.err;
      if (o.signal == sig) ++(term ? termed : killed);
      int left = Check(s, root, before, fresh, &kept, &replaced);
      if (term) {
        termTemps += left;
        EXPECT_EQ(left, 0) << "a temporary file outlived signal " << sig;
      } else {
        temps += left;
      }
    }
    std::printf("[ figures  ] %s: %d trials (%d SIGKILL, %d SIGINT/SIGTERM/SIGHUP); killed mid-run %d + %d; "
                "outputs kept %d, replaced %d; temporary files left by SIGKILL %d, by the others %d\n",
                s.name.c_str(), kKills + kTerms, kKills, kTerms, killed, termed, kept, replaced, temps, termTemps);
  }
}

// Under a file-size limit the write fails: the run ends non-zero with a message, the old
// outputs stay and no temporary file is left.
TEST_F(FaultTest, FileSizeLimitFailsTheRunAndKeepsTheOldOutputs) {
  for (const Scenario &s : Scenarios()) {
    SCOPED_TRACE(s.name);
    double took = 0;
    std::map<std::string, Bytes> fresh = Reference(s, &took);
    size_t smallest = SIZE_MAX;
    for (const auto &f : fresh)
      if (!f.second.empty()) smallest = std::min(smallest, f.second.size());
    for (long limit : {0L, 100L, 4096L, (long)(smallest == SIZE_MAX ? 1 : smallest - 1)}) {
      SCOPED_TRACE(limit);
      const fs::path root = dir / "trial";
      Prepare(s, root);
      const std::set<std::string> before = Names(root);
      Limits lim;
      lim.fsize = limit;
      Outcome o = RunOnce(s, lim);
      int kept = 0, replaced = 0;
      EXPECT_EQ(o.signal, 0);
      if (smallest == SIZE_MAX) {
        EXPECT_EQ(o.status, 0) << o.err;  // empty files need no room
      } else {
        EXPECT_EQ(o.status, 1) << o.err;
        EXPECT_NE(o.err.find("File too large"), std::string::npos) << o.err;
      }
      EXPECT_EQ(Check(s, root, before, fresh, &kept, &replaced), 0);
      if (o.status != 0) {
        EXPECT_EQ(replaced, 0);
      }
    }
  }
}

// On a file system with no room left: the same, on a small tmpfs mounted for the test.
TEST_F(FaultTest, FullFileSystemFailsTheRunAndKeepsTheOldOutputs) {
  const fs::path mnt = dir / "mnt";
  fs::create_directories(mnt);
  if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=16m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << "): needs root";
  struct Unmount {
    fs::path at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{mnt};
  for (const Scenario &s : Scenarios()) {
    SCOPED_TRACE(s.name);
    double took = 0;
    std::map<std::string, Bytes> fresh = Reference(s, &took);
    size_t total = 0;
    for (const auto &f : fresh) total += f.second.size();
    if (total == 0) continue;  // mkempty: empty files take no blocks
    Prepare(s, mnt / "t");
    const std::set<std::string> before = Names(mnt / "t");
    // Fill what is left but for less than the new outputs need.
    {
      FILE *f = std::fopen((mnt / "filler").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::vector<char> block(4096, 'z');
      while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {}
      std::fclose(f);
      // Give back a little, less than the smallest output.
      fs::resize_file(mnt / "filler", fs::file_size(mnt / "filler") - std::min<size_t>(8192, total / 2));
    }
    Outcome o = RunOnce(s);
    EXPECT_EQ(o.signal, 0);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("No space left on device"), std::string::npos) << o.err;
    int kept = 0, replaced = 0;
    EXPECT_EQ(Check(s, mnt / "t", before, fresh, &kept, &replaced), 0);
    EXPECT_EQ(replaced, 0);
    fs::remove(mnt / "filler");
  }
}

// With the address space capped from far too small to enough, every tool ends with 0 or with
// one line and status 1 -- never an abort or a signal.  Below what the loader needs to map the
// C++ library the program never starts: the loader's own one line and status 127.
TEST_F(FaultTest, TightMemoryEndsWithOneLineNeverACrash) {
  if (toolrun::kUnderAsan) GTEST_SKIP() << "no address-space cap under the sanitizer";
  for (const Scenario &s : Scenarios()) {
    SCOPED_TRACE(s.name);
    double took = 0;
    std::map<std::string, Bytes> fresh = Reference(s, &took);
    int ok = 0, refused = 0, unloaded = 0;
    // Closely around where the C++ library has just room to load: there the runtime may lack
    // the reserve it throws std::bad_alloc from.
    const long kCapsKib[] = {2048, 4096, 5120, 5376, 5632, 5760, 5888, 6016, 6144, 6656, 8192, 12288, 16384, 32768, 524288};
    for (long kib : kCapsKib) {
      SCOPED_TRACE(kib);
      const fs::path root = dir / "trial";
      Prepare(s, root);
      const std::set<std::string> before = Names(root);
      Limits lim;
      lim.as = kib << 10;
      Outcome o = RunOnce(s, lim);
      EXPECT_EQ(o.signal, 0) << "ended by signal " << o.signal << ": " << o.err;
      if (o.status == 127) {
        // The loader's own line: it could not map a library, or, a few KiB higher, not even
        // the first thread's TLS (where the cap falls depends on the binary's size).
        EXPECT_TRUE(o.err.find("error while loading shared libraries") != std::string::npos ||
                    o.err.find("cannot allocate TLS data structures for initial thread") !=
                        std::string::npos)
            << o.err;
        ++unloaded;
      } else if (o.status == 1) {
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        ++refused;
      } else {
        EXPECT_EQ(o.status, 0) << o.err;
        ++ok;
      }
      int kept = 0, replaced = 0;
      EXPECT_EQ(Check(s, root, before, fresh, &kept, &replaced), 0);
    }
    EXPECT_GT(ok, 0) << "never had enough";
    std::printf("[ figures  ] %s: 15 caps from 2 to 512 MiB: done %d, refused with one line %d, not loaded %d\n",
                s.name.c_str(), ok, refused, unloaded);
  }
}

// --help and --version answer on standard output, end 0 and touch no file.
TEST_F(FaultTest, HelpAndVersionCreateNothing) {
  const char *tools[] = {"arcmake", "sheetpack", "glyphbake", "asmsplit", "ROMGLYPH", "mkempty"};
  for (const char *tool : tools) {
    for (const char *arg : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(tool) + " " + arg);
      fs::path empty = dir / "empty";
      fs::create_directories(empty);
      toolrun::Result r = Run(tool, "1\n", arg, empty);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
      if (std::strcmp(arg, "--help") == 0) {
        EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << r.out;
      } else {
        EXPECT_EQ(r.out.rfind(std::string(tool) + " 1.", 0), 0u) << r.out;
      }
      EXPECT_EQ(r.out.back(), '\n');
      EXPECT_TRUE(fs::is_empty(empty)) << "a file was made";
    }
  }
}

// A standard output that cannot be written (here a full disk) is reported with status 1 by
// every tool that writes to it; the outputs are whole all the same.
TEST_F(FaultTest, AFullStandardOutputIsAFailure) {
  for (const Scenario &s : Scenarios()) {
    SCOPED_TRACE(s.name);
    double took = 0;
    std::map<std::string, Bytes> fresh = Reference(s, &took);
    Prepare(s, dir / "trial");
    Limits lim;
    lim.out = "/dev/full";
    Outcome o = RunOnce(s, lim);
    const bool talks = s.tool == "arcmake" || s.tool == "sheetpack" || s.tool == "mkempty";
    if (talks) {
      EXPECT_EQ(o.status, 1);
      EXPECT_EQ(o.err, s.tool + ": cannot write to standard output: No space left on device\n");
    } else {
      EXPECT_EQ(o.status, 0) << o.err;  // nothing to say on success
    }
    for (const std::string &n : s.outputs) EXPECT_EQ(ReadAll(work / n), fresh[n]) << n;
  }
  for (const char *tool : {"arcmake", "sheetpack", "glyphbake", "asmsplit", "ROMGLYPH", "mkempty"}) {
    std::string cmd = std::string("'") + GRAPHER_BIN_DIR + "/" + tool + "' --version > /dev/full 2> /dev/null";
    int st = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << tool;
  }
}

// A closed standard output is /dev/null to the tool: arcmake's progress text never goes into
// the archive.  A full or broken one is a failure reported on standard error.
TEST_F(FaultTest, ArcmakeWithStdoutClosedFullOrBroken) {
  Bytes list;
  for (int i = 0; i < 600; i++) {
    std::string n = "file" + std::to_string(i) + ".dat";
    Write(n, "contents of " + n);
    list += n + "\r\n";
  }
  Write("FILELIST.TXT", list);
  Write("in", "c.cf\n");
  auto sh = [&](const std::string &redir) {
    std::string cmd = "cd '" + dir.string() + "' && '" + GRAPHER_BIN_DIR + "/arcmake' < in " + redir + " 2> err";
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  ASSERT_EQ(sh("> out"), 0);
  const Bytes good = Read("c.cf");
  ASSERT_EQ(good.substr(0, 2), "CF");
  fs::remove(At("c.cf"));

  EXPECT_EQ(sh(">&-"), 0) << Read("err");
  EXPECT_EQ(Read("c.cf"), good);
  EXPECT_EQ(Read("err"), "");

  fs::remove(At("c.cf"));
  EXPECT_EQ(sh("> /dev/full"), 1);
  EXPECT_EQ(Read("err"), "arcmake: cannot write to standard output: No space left on device\n");
  EXPECT_EQ(Read("c.cf"), good);  // the archive itself is whole

  // A reader that went away before the first byte: no SIGPIPE death, a failure with its reason.
  fs::remove(At("c.cf"));
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  std::string cmd = "cd '" + dir.string() + "' && exec '" + GRAPHER_BIN_DIR + "/arcmake' < in 2> err";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(p[1], 1);
    signal(SIGPIPE, SIG_DFL);
    execl("/bin/sh", "sh", "-c", cmd.c_str(), (char *)nullptr);
    _exit(122);
  }
  close(p[1]);
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << WTERMSIG(st);
  EXPECT_EQ(WEXITSTATUS(st), 1);
  EXPECT_EQ(Read("err"), "arcmake: cannot write to standard output: Broken pipe\n");
  EXPECT_EQ(Read("c.cf"), good);
}

// Every tool refuses a target that is not a regular file, with the reason, and keeps it.
TEST_F(FaultTest, OddTargetsAreRefusedWithTheirReason) {
  for (const Scenario &s : Scenarios()) {
    if (s.tool == "mkempty") continue;  // its names are covered by its own test
    SCOPED_TRACE(s.name);
    const fs::path root = dir / "trial";
    Prepare(s, root);
    const std::string target = s.outputs.back();
    fs::remove(work / target);
    ASSERT_EQ(mkfifo((work / target).c_str(), 0644), 0);
    Outcome o = RunOnce(s);
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find("not a regular file"), std::string::npos) << o.err;
    EXPECT_TRUE(fs::is_fifo(work / target));
    for (const auto &n : Names(root)) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
  }
}

}  // namespace
