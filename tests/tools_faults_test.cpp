// tools_faults_test.cpp -- the six tools under faults of their environment: killed at random
// moments while they replace an existing output (and between the renames of a pair), two runs
// at once, double and unusual ending signals, a file-size limit, a full file system, a capped
// address space, a closed or broken standard output, inputs that are FIFOs, folders or
// devices, names over a limit.  After every fault each output is either the old file or a
// complete new one, a pair is never left mixed, and no temporary file is left but from SIGKILL.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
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
  bool together = false;             // the outputs are replaced as one set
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
  s.back().together = true;
  s.push_back({"sheetpack", "sheetpack", {}, "",
               [](const fs::path &d) {
                 for (int i = 0; i < 3; i++) WriteAll(d / ("p" + std::to_string(i) + ".bmp"), Bmp24(301, 300, i));
               },
               {"pbm.bmp", "bmdesc.txt"}});
  s.back().together = true;
  s.push_back({"sheetpack -u", "sheetpack", {"-u"}, "",
               [](const fs::path &d) {
                 WriteAll(d / "pbm.bmp", Bmp8Sheet(900, 300));
                 WriteAll(d / "bmdesc.txt", "3\nq0.bmp 300 300\nq1.bmp 300 200\nq2.bmp 300 100\n");
               },
               {"../q0.bmp", "../q1.bmp", "../q2.bmp"}});
  s.back().together = true;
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

  // Every output old or new, and the outputs of a set all old or all new but where a kill
  // among their renames left the record that the next run finishes; returns the files left
  // (temporary ones and that record), removing them.
  int Check(const Scenario &s, const fs::path &root, const std::set<std::string> &before,
            const std::map<std::string, Bytes> &fresh, int *kept, int *replaced) {
    int olds = 0, news = 0;
    for (const std::string &n : s.outputs) {
      Bytes now = ReadAll(work / n);
      bool isOld = now == s.old, isNew = now == fresh.at(n);
      EXPECT_TRUE(isOld || isNew) << s.name << ": " << n << " is neither the old file nor the new one ("
                                  << now.size() << " bytes)";
      if (isOld) ++*kept, ++olds;
      if (isNew && !isOld) ++*replaced, ++news;
    }
    const fs::path record = (work / s.outputs[0]).parent_path() / ".outfile-replacing";
    if (s.together && olds && news) {
      EXPECT_TRUE(fs::exists(record)) << s.name << ": outputs replaced together were left half old, half new";
    }
    int temps = 0;
    for (const std::string &n : Names(root)) {
      if (before.count(n)) continue;
      EXPECT_TRUE(n.find(".tmp") != std::string::npos || fs::path(n).filename() == ".outfile-replacing")
          << s.name << ": unexpected file " << n;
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
// C++ library and its TLS the program never starts: the loader's own one line and status 127.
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
        // The loader's words: a library it could not map, or no room for the first thread's
        // TLS (where the cap falls between the two depends on the binary's size).
        EXPECT_TRUE(o.err.find("error while loading shared libraries") != std::string::npos ||
                    o.err.find("cannot allocate TLS data structures") != std::string::npos)
            << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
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

// ---- Runs that may go on in parallel: no shared state, everything prepared before the fork.

struct Job {
  std::vector<std::string> argv;  // argv[0] is a path
  fs::path cwd;
  fs::path in = "/dev/null";      // standard input
  fs::path side;                  // a folder of the job's own for its output and error
  long asKib = 0;                 // RLIMIT_AS, 0 for none
  double guard = 30;              // seconds until a hung run is killed (and counted so)
  bool ownGroup = false;          // the run leads a process group of its own
  int gate = -1;                  // when set, the run starts once it reads a byte from this pipe
};

struct Done {
  int status = -1;  // exit status, or -1
  int signal = 0;   // the signal that ended it, or 0
  bool hung = false;
  double seconds = 0;
  Bytes out, err;
};

// Starts a job; its pid (a group leader with ownGroup).
pid_t Launch(const Job &j) {
  fs::create_directories(j.side);
  const std::string out = (j.side / "out").string(), err = (j.side / "err").string();
  std::vector<char *> argv;
  for (const std::string &a : j.argv) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (j.ownGroup) setpgid(0, 0);
  char go;
  if (j.gate >= 0 && read(j.gate, &go, 1) != 1) _exit(123);
  if (chdir(j.cwd.c_str()) != 0) _exit(120);
  int fi = open(j.in.c_str(), O_RDONLY), fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
      fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fi < 0 || fo < 0 || fe < 0) _exit(121);
  dup2(fi, 0);
  dup2(fo, 1);
  dup2(fe, 2);
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);  // SIGQUIT and SIGXCPU would dump cores
  if (j.asKib) {
    struct rlimit r = {(rlim_t)j.asKib << 10, (rlim_t)j.asKib << 10};
    setrlimit(RLIMIT_AS, &r);
  }
  for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1}) signal(sig, SIG_DFL);
  execv(argv[0], argv.data());
  _exit(122);
}

Done Finish(const Job &j, pid_t pid, std::chrono::steady_clock::time_point t0) {
  Done d;
  int st = 0;
  for (;;) {
    pid_t w = waitpid(pid, &st, WNOHANG);
    if (w == pid) break;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() > j.guard) {
      d.hung = true;
      kill(j.ownGroup ? -pid : pid, SIGKILL);
      waitpid(pid, &st, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  d.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (WIFEXITED(st)) d.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) d.signal = WTERMSIG(st);
  d.out = ReadAll(j.side / "out");
  d.err = ReadAll(j.side / "err");
  return d;
}

Done Execute(const Job &j) {
  auto t0 = std::chrono::steady_clock::now();
  return Finish(j, Launch(j), t0);
}

// Calls body(0 .. n-1) on a few threads.
void Parallel(int n, const std::function<void(int)> &body) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  int workers = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  for (int w = 0; w < workers; ++w)
    pool.emplace_back([&] {
      for (int i; (i = next++) < n;) body(i);
    });
  for (std::thread &t : pool) t.join();
}

std::string Bin(const std::string &tool) { return std::string(GRAPHER_BIN_DIR) + "/" + tool; }

// A scenario's folder made from a master copy: its inputs hard-linked (they are only read),
// its outputs the old ones.
void PrepareFrom(const Scenario &s, const fs::path &master, const fs::path &root) {
  std::error_code ec;
  fs::remove_all(root, ec);
  fs::create_directories(root / "w");
  for (const auto &e : fs::directory_iterator(master)) fs::create_hard_link(e.path(), root / "w" / e.path().filename());
  for (const std::string &o : s.outputs) WriteAll(root / "w" / o, s.old);
}

bool TemporaryLeft(const fs::path &root, std::string *which) {
  for (const auto &e : fs::recursive_directory_iterator(root)) {
    const std::string n = e.path().filename().string();
    if (n.find(".tmp") != std::string::npos || n == ".outfile-replacing") {
      *which = n;
      return true;
    }
  }
  return false;
}

// timeout(1) sends its signal to the tool and then to its whole group, so the tool gets two
// back to back; SIGQUIT and SIGUSR1 end a process too.  Whenever such a signal lands, the
// tool's temporary files go and the old outputs stay (a set all old or all new).
TEST_F(FaultTest, DoubleAndUnusualEndingSignalsLeaveNoTemporaryFile) {
  const char *const kSignalsSent[] = {"TERM", "QUIT", "USR1"};
  for (const Scenario &s : Scenarios()) {
    SCOPED_TRACE(s.name);
    double took = 0;
    std::map<std::string, Bytes> fresh = Reference(s, &took);
    const fs::path master = dir / "master";
    fs::create_directories(master);
    s.inputs(master);
    WriteAll(master / "stdin", s.input);
    const int kRuns = 10;
    std::atomic<int> landed{0}, mixed{0}, left{0};
    Parallel(3 * kRuns, [&](int i) {
      const fs::path root = dir / ("r" + std::to_string(i));
      PrepareFrom(s, master, root);
      Job j;
      j.argv = {"/usr/bin/timeout", "-s", kSignalsSent[i / kRuns],
                std::to_string(took * (0.1 + 0.9 * (i % kRuns) / kRuns)), Bin(s.tool)};
      j.argv.insert(j.argv.end(), s.args.begin(), s.args.end());
      j.cwd = root / "w";
      j.in = root / "w" / "stdin";
      j.side = dir / ("side" + std::to_string(i));
      Done d = Execute(j);
      EXPECT_FALSE(d.hung);
      if (d.status != 0) ++landed;
      std::string which;
      if (TemporaryLeft(root, &which)) {
        ++left;
        ADD_FAILURE() << "SIG" << kSignalsSent[i / kRuns] << " left " << which;
      }
      int olds = 0, news = 0;
      for (const std::string &n : s.outputs) {
        Bytes now = ReadAll(root / "w" / n);
        olds += now == s.old;
        news += now == fresh.at(n);
      }
      EXPECT_EQ(olds + news, (int)s.outputs.size()) << "an output neither old nor new";
      if (s.together && olds && news) ++mixed;
      std::error_code ec;
      fs::remove_all(root, ec);
      fs::remove_all(j.side, ec);
    });
    EXPECT_EQ(mixed, 0) << "a set left half replaced";
    EXPECT_GT(landed, 0) << "no signal landed while the tool ran";
    std::printf("[ figures  ] %s: 10 runs each of timeout -s TERM (two signals), QUIT, USR1: %d ended by "
                "the signal, temporary files left %d, sets mixed %d\n",
                s.name.c_str(), landed.load(), left.load(), mixed.load());
    fs::remove_all(master);
  }
}

// Two runs writing the same pair at once (their outputs links into one folder, their inputs
// their own): they take turns on the folder's lock, so every result is one run's pair.
TEST_F(FaultTest, TwoRunsAtOnceLeaveOneRunsPair) {
  for (const Scenario &s : Scenarios()) {
    if (!s.together || !s.args.empty()) continue;  // the pack passes: asmsplit, sheetpack
    SCOPED_TRACE(s.name);
    // Two sets of inputs, and the pair each makes alone.
    std::map<std::string, Bytes> pairs[2];
    for (int k = 0; k < 2; ++k) {
      const fs::path m = dir / ("m" + std::to_string(k));
      fs::create_directories(m);
      s.inputs(m);
      if (s.tool == "asmsplit") WriteAll(m / "a.asm", ReadAll(m / "a.asm") + ".code\r\nrun " + std::to_string(k) + "\r\n");
      if (s.tool == "sheetpack") WriteAll(m / "x.bmp", Bmp24(8 + k, 4, k));
      Job j{{Bin(s.tool)}, m, "/dev/null", dir / "side"};
      ASSERT_EQ(Execute(j).status, 0);
      for (const std::string &o : s.outputs) {
        pairs[k][o] = ReadAll(m / o);
        fs::remove(m / o);
      }
    }
    ASSERT_NE(pairs[0], pairs[1]);
    const int kTrials = 40;
    std::atomic<int> first{0}, second{0};
    Parallel(kTrials, [&](int t) {
      const fs::path root = dir / ("t" + std::to_string(t)), shared = root / "shared";
      fs::create_directories(shared);
      Job jobs[2];
      pid_t pids[2];
      for (int k = 0; k < 2; ++k) {
        const fs::path w = root / ("w" + std::to_string(k));
        fs::create_directories(w);
        for (const auto &e : fs::directory_iterator(dir / ("m" + std::to_string(k))))
          fs::create_hard_link(e.path(), w / e.path().filename());
        for (const std::string &o : s.outputs) {
          WriteAll(shared / o, s.old);
          fs::create_symlink(shared / o, w / o);
        }
        jobs[k] = {{Bin(s.tool)}, w, "/dev/null", root / ("side" + std::to_string(k))};
      }
      // Both let go at the same moment, so their commits meet as often as they can.
      int gate[2];
      ASSERT_EQ(pipe(gate), 0);
      auto t0 = std::chrono::steady_clock::now();
      for (int k = 0; k < 2; ++k) {
        jobs[k].gate = gate[0];
        pids[k] = Launch(jobs[k]);
      }
      EXPECT_EQ(write(gate[1], "go", 2), 2);
      close(gate[0]);
      close(gate[1]);
      for (int k = 0; k < 2; ++k) {
        Done d = Finish(jobs[k], pids[k], t0);
        EXPECT_EQ(d.status, 0) << d.err;
      }
      std::map<std::string, Bytes> now;
      for (const std::string &o : s.outputs) now[o] = ReadAll(shared / o);
      EXPECT_TRUE(now == pairs[0] || now == pairs[1]) << "trial " << t << ": a mixed pair";
      first += now == pairs[0];
      second += now == pairs[1];
      std::string which;
      EXPECT_FALSE(TemporaryLeft(root, &which)) << which;
      std::error_code ec;
      fs::remove_all(root, ec);
    });
    std::printf("[ figures  ] %s: %d trials of two runs at once: the first run's pair %d, the second's %d\n",
                s.name.c_str(), kTrials, first.load(), second.load());
    for (int k = 0; k < 2; ++k) fs::remove_all(dir / ("m" + std::to_string(k)));
  }
}

// A pair's second rename held up by strace and the tool SIGKILLed in the hold-up: the record
// beside the pair lets the next run of the tool finish it, and it says so.  Killed before the
// record is in place, the old pair stays and nothing is said.
TEST_F(FaultTest, APairKilledBetweenItsRenamesIsFinishedByTheNextRun) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  struct Case {
    const char *tool;
    const char *inject;  // the rename syscall held up and which of them
    int renamedBefore;   // outputs already renamed when it is killed
    bool recorded;       // the record was in place
  } cases[] = {
      {"asmsplit", "renameat:when=1", 0, false},  // the record's own rename
      {"asmsplit", "rename:when=1", 0, true},
      {"asmsplit", "rename:when=2", 1, true},
      {"sheetpack", "renameat:when=1", 0, false},
      {"sheetpack", "rename:when=1", 0, true},
      {"sheetpack", "rename:when=2", 1, true},
  };
  std::vector<Scenario> all = Scenarios();
  Parallel(6, [&](int i) {
    const Case &c = cases[i];
    const Scenario &s = *std::find_if(all.begin(), all.end(), [&](const Scenario &x) { return x.name == c.tool; });
    // The order the tool renames them in.
    const std::vector<std::string> order =
        s.tool == "asmsplit" ? std::vector<std::string>{"asm_code.asm", "asm_data.asm"}
                             : std::vector<std::string>{"bmdesc.txt", "pbm.bmp"};
    const fs::path ref = dir / ("ref" + std::to_string(i)), w = dir / ("w" + std::to_string(i));
    fs::create_directories(ref);
    fs::create_directories(w);
    s.inputs(ref);
    s.inputs(w);
    Job clean{{Bin(s.tool)}, ref, "/dev/null", dir / ("sr" + std::to_string(i))};
    ASSERT_EQ(Execute(clean).status, 0);
    for (const std::string &o : s.outputs) WriteAll(w / o, s.old);

    const std::string syscall = std::string(c.inject).substr(0, std::string(c.inject).find(':'));
    Job held{{"/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + syscall, "-e",
              "inject=" + syscall + ":delay_enter=2000000:" + std::string(c.inject).substr(syscall.size() + 1),
              Bin(s.tool)},
             w, "/dev/null", dir / ("sh" + std::to_string(i))};
    held.ownGroup = true;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = Launch(held);
    // Until the run is where the held rename starts: the record's temporary file written, or
    // the record in place, or the first output renamed.
    auto reached = [&] {
      if (c.renamedBefore) return ReadAll(w / order[0]) != s.old;
      if (c.recorded) return fs::exists(w / ".outfile-replacing");
      for (const auto &e : fs::directory_iterator(w))
        if (e.path().filename().string().rfind(".outfile-replacing.tmp", 0) == 0) return true;
      return false;
    };
    while (!reached() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20))
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(reached()) << c.tool << " " << c.inject << ": never got there";
    if (!c.renamedBefore) std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the hold-up
    kill(-pid, SIGKILL);
    Finish(held, pid, t0);
    // The tool is gone once its lock on the folder is free.
    int fd = open(w.c_str(), O_RDONLY | O_DIRECTORY);
    for (int k = 0; k < 2000 && flock(fd, LOCK_EX | LOCK_NB) != 0; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    close(fd);

    SCOPED_TRACE(std::string(c.tool) + " with " + c.inject);
    EXPECT_EQ(fs::exists(w / ".outfile-replacing"), c.recorded);
    for (size_t k = 0; k < order.size(); ++k)
      EXPECT_EQ(ReadAll(w / order[k]), (int)k < c.renamedBefore ? ReadAll(ref / order[k]) : s.old) << order[k];

    // The next run: asmsplit with a list that names a missing file, sheetpack -u on the pair
    // (a 24-bit sheet, which it refuses): neither writes, but both finish what was left.
    if (s.tool == "asmsplit") WriteAll(w / "flist.txt", "missing.asm\r\n");
    Job next{{Bin(s.tool)}, w, "/dev/null", dir / ("sn" + std::to_string(i))};
    if (s.tool == "sheetpack") next.argv.push_back("-u");
    Done d = Execute(next);
    EXPECT_EQ(d.status, 1);
    const std::string said = std::string(c.tool) + ": finished replacing " + order[0] + ", " + order[1] +
                             ", which an earlier run left half done\n";
    EXPECT_EQ(d.err.rfind(said, 0) == 0, c.recorded) << d.err;
    for (const std::string &o : order) EXPECT_EQ(ReadAll(w / o), c.recorded ? ReadAll(ref / o) : s.old) << o;
    EXPECT_FALSE(fs::exists(w / ".outfile-replacing"));
  });
}

// Every input of every tool a FIFO without a writer, a folder or an endless device: the tool
// ends at once with status 1 and one line, and writes nothing; the same for an endless
// standard input where a line is typed.
TEST_F(FaultTest, InputsThatAreNotFilesEndAtOnce) {
  struct Input {
    const char *tool;
    std::vector<std::string> args;
    const char *obstacle;  // the input put in the way
    Bytes typed;
    std::function<void(const fs::path &)> rest;  // the other inputs
  };
  const Bytes sheet = Bmp8Sheet(8, 2), desc = "1\nq.bmp 8 2\n";
  const Input inputs[] = {
      {"arcmake", {}, "FILELIST.TXT", "c.cf\n", [](const fs::path &) {}},
      {"arcmake", {}, "x", "c.cf\n", [](const fs::path &d) { WriteAll(d / "FILELIST.TXT", "x\r\n"); }},
      {"asmsplit", {}, "flist.txt", "", [](const fs::path &) {}},
      {"asmsplit", {}, "x", "", [](const fs::path &d) { WriteAll(d / "flist.txt", "x\r\n"); }},
      {"glyphbake", {}, "font.bin", "", [](const fs::path &) {}},
      {"sheetpack", {"-u"}, "bmdesc.txt", "", [&](const fs::path &d) { WriteAll(d / "pbm.bmp", sheet); }},
      {"sheetpack", {"-u"}, "pbm.bmp", "", [&](const fs::path &d) { WriteAll(d / "bmdesc.txt", desc); }},
      {"ROMGLYPH", {"--rom", "x"}, "x", "", [](const fs::path &) {}},
  };
  const char *const kinds[] = {"fifo", "folder", "device"};
  Parallel(3 * 8 + 2, [&](int i) {
    const fs::path root = dir / ("i" + std::to_string(i)), w = root / "w";
    fs::create_directories(w);
    Job j;
    std::string what;
    if (i < 24) {
      const Input &in = inputs[i / 3];
      const std::string kind = kinds[i % 3];
      what = std::string(in.tool) + " with " + in.obstacle + " a " + kind;
      in.rest(w);
      if (kind == "fifo") mkfifo((w / in.obstacle).c_str(), 0600);
      if (kind == "folder") fs::create_directory(w / in.obstacle);
      if (kind == "device") fs::create_symlink("/dev/zero", w / in.obstacle);
      WriteAll(root / "typed", in.typed);
      j = {{Bin(in.tool)}, w, root / "typed", root / "side"};
      j.argv.insert(j.argv.end(), in.args.begin(), in.args.end());
    } else {
      const char *tool = i == 24 ? "arcmake" : "mkempty";
      what = std::string(tool) + " < /dev/zero";
      if (i == 24) WriteAll(w / "FILELIST.TXT", "");
      j = {{Bin(tool)}, w, "/dev/zero", root / "side"};
    }
    j.guard = 2;
    const std::set<std::string> before = [&] {
      std::set<std::string> n;
      for (const auto &e : fs::directory_iterator(w)) n.insert(e.path().filename().string());
      return n;
    }();
    Done d = Execute(j);
    EXPECT_FALSE(d.hung) << what << ": still running after 2 s";
    EXPECT_EQ(d.status, 1) << what << ": " << d.err;
    EXPECT_EQ(std::count(d.err.begin(), d.err.end(), '\n'), 1) << what << ": " << d.err;
    for (const auto &e : fs::directory_iterator(w))
      EXPECT_TRUE(before.count(e.path().filename().string())) << what << ": wrote " << e.path().filename();
    std::error_code ec;
    fs::remove_all(root, ec);
  });
}

// arcmake's listed file swapped for a FIFO between its two passes (the second open held up by
// strace meanwhile): the descriptor, not the name, is checked, so the swap is refused.
TEST_F(FaultTest, AListedFileSwappedForAFifoBetweenThePassesIsRefused) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
  Write("x", "contents");
  Write("FILELIST.TXT", "x\r\n");
  Write("c.cf", "old archive");
  Write("typed", "c.cf\n");
  // LeakSanitizer cannot run under ptrace: under the sanitizer build the traced run goes without.
  Job j{{"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0", "/usr/bin/strace", "-f", "-qq", "-o", "/dev/null", "-P",
         "x", "-e", "trace=openat", "-e", "inject=openat:delay_enter=1500000:when=2", Bin("arcmake")},
        dir, At("typed"), dir.parent_path() / (dir.filename().string() + ".side")};
  j.guard = 10;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = Launch(j);
  // The first pass has looked at x once its progress line can be flushed; the directory goes
  // into the temporary archive before the second open.
  bool temp = false;
  while (!temp && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
    for (const auto &e : fs::directory_iterator(dir)) temp = temp || e.path().filename().string().rfind("c.cf.tmp", 0) == 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(mkfifo(At("fifo").c_str(), 0600), 0);
  fs::rename(At("fifo"), At("x"));
  Done d = Finish(j, pid, t0);
  EXPECT_FALSE(d.hung);
  EXPECT_EQ(d.status, 1);
  // strace says first where it found x.
  const std::string said = "arcmake: x is not a file\n";
  EXPECT_TRUE(d.err.size() >= said.size() && d.err.compare(d.err.size() - said.size(), said.size(), said) == 0) << d.err;
  EXPECT_EQ(Read("c.cf"), "old archive");
  std::string which;
  EXPECT_FALSE(TemporaryLeft(dir, &which)) << which;
}

// A name over the tool's limit is refused with its line, never cut into another name that
// exists: nothing is written.
TEST_F(FaultTest, NamesOverTheLimitAreRefusedNotCut) {
  // asmsplit: a list line of 257 characters whose first 255 name another file.
  fs::create_directories(At("L"));
  const std::string stem = std::string(240, 'm') + "od.asm.new12";  // "L/", these 252 and "3": 255
  const std::string cut = "L/" + stem + "3", full = cut + "45";
  ASSERT_EQ(cut.size(), 255u);
  ASSERT_EQ(full.size(), 257u);
  Write(cut, ".code\r\nthe wrong file\r\n");
  Write(full, ".code\r\nthe listed file\r\n");
  Write("flist.txt", full + "\r\n");
  toolrun::Result r = Run("asmsplit", "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "asmsplit: flist.txt: line 1 is longer than 255 characters\n");
  EXPECT_FALSE(Exists("asm_code.asm"));
  EXPECT_FALSE(Exists("asm_data.asm"));
  // arcmake: a typed name of 261 characters.
  Write("a", "abc");
  Write("FILELIST.TXT", "a\r\n");
  const std::vector<std::string> before = Listing(dir);
  r = Run("arcmake", std::string(256, 'n') + "c.cf.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "arcmake: the archive name on line 1 of standard input is longer than 255 characters\n");
  EXPECT_EQ(Listing(dir), before);
}

// The folder's lock held by someone else: a set's run waits 10 seconds for it, then says so in
// one line and writes nothing.
TEST_F(FaultTest, TheFolderLockIsWaitedForWithABound) {
  Write("a.asm", ".code\r\nA\r\n");
  Write("flist.txt", "a.asm\r\n");
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  Job j{{Bin("asmsplit")}, dir, "/dev/null", dir.parent_path() / (dir.filename().string() + ".side")};
  Done d = Execute(j);
  close(fd);
  EXPECT_EQ(d.status, 1);
  EXPECT_GE(d.seconds, 10.0);
  EXPECT_EQ(d.err, "asmsplit: cannot create asm_code.asm: another run kept its folder locked for 10 seconds\n");
  EXPECT_EQ(Listing(dir), (std::vector<std::string>{"a.asm", "flist.txt"}));
}

// Nothing is allocated before main: in 4 KiB steps over the whole window of address-space caps
// in which a tool goes from not loading at all (status 127) to running (0), it ends with 0, 1
// ("not enough memory to start") or 127, never by a signal.
TEST_F(FaultTest, EveryAddressSpaceCapAtStartEndsWithAStatus) {
  if (toolrun::kUnderAsan) GTEST_SKIP() << "no address-space cap under the sanitizer";
  for (const char *tool : {"arcmake", "sheetpack", "glyphbake", "asmsplit", "ROMGLYPH", "mkempty"}) {
    SCOPED_TRACE(tool);
    auto at = [&](long kib) {
      Job j{{Bin(tool), "--version"}, dir, "/dev/null", dir / ("s" + std::to_string(kib))};
      j.asKib = kib;
      Done d = Execute(j);
      fs::remove_all(j.side);
      return d;
    };
    // The window's ends, found by halving: the lowest cap that loads, the lowest that runs.
    long lo = 1024, hi = 64 * 1024;
    ASSERT_EQ(at(hi).status, 0);
    while (hi - lo > 4) {
      long mid = (lo + hi) / 2 / 4 * 4;
      (at(mid).status == 127 ? lo : hi) = mid;
    }
    long loads = hi;
    hi = 64 * 1024;
    lo = loads;
    while (hi - lo > 4) {
      long mid = (lo + hi) / 2 / 4 * 4;
      (at(mid).status == 0 ? hi : lo) = mid;
    }
    const long from = loads - 256, to = hi + 512;
    std::atomic<int> counts[3] = {{0}, {0}, {0}};
    Parallel(static_cast<int>((to - from) / 4 + 1), [&](int k) {
      long kib = from + 4L * k;
      Done d = at(kib);
      EXPECT_EQ(d.signal, 0) << kib << " KiB: ended by signal " << d.signal << ": " << d.err;
      EXPECT_TRUE(d.status == 0 || d.status == 1 || d.status == 127) << kib << " KiB: status " << d.status << ": " << d.err;
      ++counts[d.status == 0 ? 0 : d.status == 1 ? 1 : 2];
    });
    std::printf("[ figures  ] %s: caps %ld-%ld KiB in 4 KiB steps: ran %d, not enough memory %d, not loaded %d\n",
                tool, from, to, counts[0].load(), counts[1].load(), counts[2].load());
  }
}

}  // namespace
