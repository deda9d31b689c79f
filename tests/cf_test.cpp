// cf_test.cpp -- the CF archive reader: lookups, cut lengths, the cursor, the disk path,
// refusals after close, hostile directories, and archives packed by the real arcmake.
#include "gfx_fixture.h"

#include <cstdlib>

using namespace grapher;
using namespace gfxtest;

namespace {

class CfTest : public GfxTest {
protected:
    TempDir dir;
    // Tests that close the archive themselves make this a second close, which gives 0 and does no
    // harm, so the result is not checked.
    void TearDown() override {
        CF_Close(&cf);
        GfxTest::TearDown();
    }
};

// The step of 7 is odd, so no byte value repeats within 256 bytes and a slice taken from a wrong
// offset differs. Seq(10, 1) starts 1, 8, 15.
Bytes Seq(std::size_t n, int seed) {
    Bytes b;
    for (std::size_t i = 0; i < n; ++i) b.push_back(static_cast<char>((i * 7 + seed) & 0xFF));
    return b;
}

TEST_F(CfTest, SignatureAndOpenFailuresGiveZeroAndLeaveTheRecordClosed) {
    const char *bad[] = {"CX", "XF", "cf", "C", ""};
    for (const char *sig : bad) {
        Bytes b = sig;
        // A count of 0 follows, so that apart from the signature the file would be a valid empty
        // archive. For "C" and "" the zero bytes fill the place of the missing letters.
        Le32(b, 0);
        // A wrong signature gives 0, while a damaged directory behind a good one gives -1.
        EXPECT_EQ(LoadArchive(b), 0) << sig;
        EXPECT_EQ(cf.state, 0u);
        EXPECT_EQ(cf.file, nullptr);
        EXPECT_EQ(CF_Curr(&cf, "x"), -1);
    }
    EXPECT_EQ(CF_Load(&cf, "no-such-file.cf"), 0);
    EXPECT_EQ(CF_Load(nullptr, "t.cf"), 0);
}

TEST_F(CfTest, EmptyArchiveLoadsAndFindsNothing) {
    ASSERT_EQ(LoadArchive(MakeArchive({})), 1);
    char buf[4];
    EXPECT_EQ(CF_Read(&cf, buf, 0, 4, "a"), -1);
    // An unknown name gives 0 while the archive is open; -1 is kept for a closed or null record.
    EXPECT_EQ(CF_Curr(&cf, "a"), 0);
    EXPECT_EQ(CF_CRead(&cf, buf, 0, 4), -1);  // no current entry exists
    EXPECT_EQ(CF_Close(&cf), 1);
}

TEST_F(CfTest, ReadCutsLengthsToTheEntry) {
    const Bytes a = Seq(10, 1), b = Seq(7, 2), c = Seq(5, 3);
    ASSERT_EQ(LoadArchive(MakeArchive({{"a", a}, {"dir/b.bmp", b}, {"c", c}})), 1);
    // An entry ends where the next one starts, so the lengths asked for here reach past that point
    // on purpose. The buffer has 128 bytes, and the cases asking for 1000 rely on the cut.
    struct Case {
        const char *name;
        int offset, length, want;
        Bytes expect;
    } cases[] = {
        {"a", 0, 100, 10, a},
        {"a", 3, 4, 4, a.substr(3, 4)},
        {"a", 10, 5, 0, ""},        // offset at the end of the entry
        {"a", 12, 5, 0, ""},        // past it: cut to 0, never into the next entry
        {"dir/b.bmp", 0, 7, 7, b},
        {"dir/b.bmp", 5, 100, 2, b.substr(5)},
        {"c", 0, 1000, 5, c},       // last entry: up to the end of the file
        {"c", 2, 1000, 3, c.substr(2)},
        {"a", 0, -5, 0, ""},
        {"A", 0, 10, -1, ""},       // names are case-sensitive
        {"dir/b", 0, 10, -1, ""},
        {"a", -1, 10, -1, ""},      // before the entry: refused
    };
    for (const Case &k : cases) {
        char buf[128];
        std::memset(buf, 0x7E, sizeof buf);
        int got = CF_Read(&cf, buf, k.offset, k.length, k.name);
        EXPECT_EQ(got, k.want) << k.name << " " << k.offset << " " << k.length;
        if (got > 0) {
            EXPECT_EQ(Bytes(buf, static_cast<std::size_t>(got)), k.expect) << k.name;
        }
        if (got >= 0) {
            // The byte just after the count must still hold the fill value. This runs for a count
            // of 0 too, where the first byte must be untouched.
            EXPECT_EQ(buf[got], 0x7E) << "wrote past the count";
        }
    }
}

TEST_F(CfTest, DuplicateNamesFindTheFirst) {
    // The two entries differ in length, 5 and 6 bytes, so the count alone tells which was found.
    ASSERT_EQ(LoadArchive(MakeArchive({{"x", "first"}, {"y", "other"}, {"x", "second"}})), 1);
    char buf[16] = {};
    ASSERT_EQ(CF_Read(&cf, buf, 0, 16, "x"), 5);
    EXPECT_STREQ(buf, "first");
    EXPECT_EQ(CF_Curr(&cf, "x"), 1);
    EXPECT_EQ(cf.curr, 0);
}

TEST_F(CfTest, DotDotNamesReadDiskFilesBesideTheArchive) {
    WriteAll("disk.txt", "0123456789abcdefghij");
    // The archive holds both spellings with other contents than the disk file, so the text read
    // back shows which source was used. The entry "../disk.txt" is passed over in favour of the
    // disk.
    ASSERT_EQ(LoadArchive(MakeArchive({{"disk.txt", "archived"}, {"../disk.txt", "inside"}})), 1);
    char buf[32] = {};
    // 100 bytes are asked for at offset 10 of a 20-byte file, which leaves 10.
    EXPECT_EQ(CF_Read(&cf, buf, 10, 100, "../disk.txt"), 10);
    EXPECT_STREQ(buf, "abcdefghij");
    // Cleared between reads, so that the string comparison ends after the new bytes and no old
    // ones can help it pass.
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(CF_Read(&cf, buf, 0, 4, "..\\disk.txt"), 4);
    EXPECT_STREQ(buf, "0123");
    std::memset(buf, 0, sizeof buf);
    EXPECT_EQ(CF_Read(&cf, buf, 0, 100, "disk.txt"), 8);  // the entry, not the file
    EXPECT_STREQ(buf, "archived");
    // Without an archive every name is a disk file, with or without the prefix.
    for (const char *n : {"disk.txt", "../disk.txt"}) {
        std::memset(buf, 0, sizeof buf);
        // Offset 18 of 20 leaves the last two bytes.
        EXPECT_EQ(CF_Read(nullptr, buf, 18, 100, n), 2) << n;
        EXPECT_STREQ(buf, "ij");
    }
    EXPECT_EQ(CF_Read(nullptr, buf, 0, 4, "../missing.txt"), -1);
    // The disk path works after close too; the archive path does not.
    ASSERT_EQ(CF_Close(&cf), 1);
    EXPECT_EQ(CF_Read(&cf, buf, 0, 4, "../disk.txt"), 4);
    EXPECT_EQ(CF_Read(&cf, buf, 0, 4, "disk.txt"), -1);
}

TEST_F(CfTest, CursorReadsAndSeeksStayInsideTheEntry) {
    const Bytes pal = Seq(70, 5), next = "NEXT";
    ASSERT_EQ(LoadArchive(MakeArchive({{"p", pal}, {"n", next}})), 1);
    ASSERT_EQ(CF_Curr(&cf, "p"), 1);
    EXPECT_EQ(CF_CSize(&cf), 70);
    char buf[8];
    int total = 0, got;
    std::vector<int> counts;
    while ((got = CF_CRead(&cf, buf, 0, 4)) > 0) counts.push_back(got), total += got;
    EXPECT_EQ(total, 70);
    // 70 bytes in steps of 4 make 17 full reads and one of 2; the 0 that ends the loop is not
    // counted.
    EXPECT_EQ(counts.size(), 18u);
    EXPECT_EQ(counts.back(), 2);
    EXPECT_EQ(CF_CRead(&cf, buf, 0, 4), 0);

    ASSERT_EQ(CF_CSeek(&cf, 54), 1);
    ASSERT_EQ(CF_CRead(&cf, buf, 0, 3), 3);
    EXPECT_EQ(Bytes(buf, 3), pal.substr(54, 3));
    ASSERT_EQ(CF_CSeek(&cf, 0), 1);  // offset 0 is the first byte, not "stay put"
    ASSERT_EQ(CF_CRead(&cf, buf, 0, 2), 2);
    EXPECT_EQ(Bytes(buf, 2), pal.substr(0, 2));
    // After the seek to 0 and a read of 2 the cursor is at 2, and skipping 5 brings it to 7.
    ASSERT_EQ(CF_CRead(&cf, buf, 5, 2), 2);  // skip moves from where the cursor is
    EXPECT_EQ(Bytes(buf, 2), pal.substr(7, 2));
    // The end of the entry is a valid position, from which reads give 0; one byte further is
    // refused.
    EXPECT_EQ(CF_CSeek(&cf, 70), 1);
    EXPECT_EQ(CF_CRead(&cf, buf, 0, 4), 0);
    EXPECT_EQ(CF_CSeek(&cf, 71), 0);
    EXPECT_EQ(CF_CSeek(&cf, -1), 0);
    // The last entry runs to the end of the file.
    ASSERT_EQ(CF_Curr(&cf, "n"), 1);
    EXPECT_EQ(CF_CSize(&cf), 4);
    // Choosing an entry puts the cursor at its start, so the whole of "NEXT" is read.
    EXPECT_EQ(CF_CRead(&cf, buf, 0, 100), 4);
    EXPECT_EQ(CF_CSeek(&cf, 5), 0);
}

TEST_F(CfTest, EveryOperationRefusesAClosedRecord) {
    ASSERT_EQ(LoadArchive(MakeArchive({{"a", "abc"}, {"b", "de"}})), 1);
    const std::int32_t dmem = mem_dmem;
    // An open archive keeps heap blocks, which makes the zero after the close meaningful.
    EXPECT_GT(mem_wsk, 0);
    ASSERT_EQ(CF_Close(&cf), 1);
    EXPECT_EQ(mem_wsk, 0);  // names and directory went back to the heap
    EXPECT_LT(mem_dmem, dmem);
    EXPECT_EQ(cf.file, nullptr);
    char buf[4];
    EXPECT_EQ(CF_Read(&cf, buf, 0, 1, "a"), -1);
    EXPECT_EQ(CF_Curr(&cf, "a"), -1);
    EXPECT_EQ(CF_CRead(&cf, buf, 0, 1), -1);
    // Seeking and closing report refusal as 0; the reads, the lookup and the size use -1, because
    // 0 is a valid count for them.
    EXPECT_EQ(CF_CSeek(&cf, 1), 0);
    EXPECT_EQ(CF_CSize(&cf), -1);
    EXPECT_EQ(CF_Close(&cf), 0);
    EXPECT_EQ(CF_Curr(nullptr, "a"), -1);
    EXPECT_EQ(CF_CRead(nullptr, buf, 0, 1), -1);
    EXPECT_EQ(CF_CSeek(nullptr, 1), 0);
    EXPECT_EQ(CF_Close(nullptr), 0);
}

TEST_F(CfTest, HostileDirectoriesAreRefusedAndReleaseEverything) {
    // Signature and count, the six bytes in front of the first directory entry.
    auto head = [](std::int32_t count) {
        Bytes b = "CF";
        Le32(b, static_cast<std::uint32_t>(count));
        return b;
    };
    // 1024 characters plus the terminator, one more than is accepted; okname below sits exactly at
    // the limit of 1023.
    Bytes longname = head(1) + std::string(1024, 'n');
    longname.push_back('\0');
    Le32(longname, 0);
    Bytes okname = head(2) + std::string(1023, 'n');
    okname.push_back('\0');
    // A second entry follows the long name, which checks that the reader finds the next name
    // straight after it.
    Le32(okname, 0);
    okname += "b";
    okname.push_back('\0');
    Le32(okname, 0);
    Bytes cutoffset = head(2) + "a";
    cutoffset.push_back('\0');
    Le32(cutoffset, 20);
    cutoffset += "bb";
    cutoffset.push_back('\0');
    cutoffset += "\x01\x02";  // the file ends after 2 of the offset's 4 bytes
    Bytes cutname = head(2) + "a";
    cutname.push_back('\0');
    Le32(cutname, 0);
    cutname += "bbbb";  // the file ends inside the second name
    // An entry takes at least 5 bytes, a terminator and a 4-byte offset, so 64 bytes can hold no
    // more than 12 entries and a count of 1000000 cannot be true.
    struct Case {
        const char *what;
        Bytes bytes;
        int want;
    } cases[] = {
        {"count missing", "CF\x01", -1},
        {"negative count", head(-1), -1},
        {"count beyond the file", head(1000000) + Bytes(64, 'x'), -1},
        {"huge count", head(0x7FFFFFFF), -1},
        {"name over 1023 bytes", longname, -1},
        {"offset cut short", cutoffset, -1},
        {"file ends in a name", cutname, -1},
        {"1023-byte name", okname, 1},
    };
    for (const Case &c : cases) {
        // Both heap counters must be back at their old values after a refusal, even when the
        // directory breaks off after a good first entry.
        const std::int32_t dmem = mem_dmem;
        EXPECT_EQ(LoadArchive(c.bytes), c.want) << c.what;
        if (c.want != 1) {
            EXPECT_EQ(cf.state, 0u) << c.what;
            EXPECT_EQ(cf.file, nullptr) << c.what;
            EXPECT_EQ(mem_wsk, 0) << c.what;
            EXPECT_EQ(mem_dmem, dmem) << c.what;
            char buf[4];
            EXPECT_EQ(CF_Read(&cf, buf, 0, 4, "a"), -1);
        } else {
            EXPECT_EQ(std::strlen(cf.dir[0].name), 1023u);
            EXPECT_EQ(CF_Close(&cf), 1);
        }
    }
}

TEST_F(CfTest, OffsetsThatGoBackwardsOrOutsideReadShort) {
    // The header takes 6 bytes and the three entries 6 each, so the data starts at 24 and the file
    // is 64 bytes long. None of the three offsets points to that start.
    Bytes b = "CF";
    Le32(b, 3);
    b += "a";
    b.push_back('\0');
    Le32(b, 40);
    b += "b";
    b.push_back('\0');
    Le32(b, 20);  // before a: a is cut to nothing
    b += "c";
    b.push_back('\0');
    Le32(b, 0x7FFFFF00);  // far past the end of the file
    b += Bytes(40, 'q');
    ASSERT_EQ(LoadArchive(b), 1);
    char buf[64];
    // Entry a would run from 40 back to 20, and c starts past the end; both read as empty instead
    // of giving a negative length or failing.
    EXPECT_EQ(CF_Read(&cf, buf, 0, 64, "a"), 0);
    EXPECT_EQ(CF_Read(&cf, buf, 0, 64, "c"), 0);
    ASSERT_EQ(CF_Curr(&cf, "a"), 1);
    EXPECT_EQ(CF_CSize(&cf), 0);
    EXPECT_EQ(CF_CSeek(&cf, 1), 0);
    EXPECT_EQ(CF_CRead(&cf, buf, 0, 64), 0);
    // b's extent runs to c's offset far past the end: only the bytes the file holds count.
    const std::int64_t held = static_cast<std::int64_t>(b.size()) - 20;
    ASSERT_EQ(CF_Curr(&cf, "b"), 1);
    EXPECT_EQ(CF_CSize(&cf), held);
    EXPECT_EQ(CF_CSeek(&cf, static_cast<int>(held)), 1);
    EXPECT_EQ(CF_CSeek(&cf, static_cast<int>(held) + 1), 0);
    ASSERT_EQ(CF_Curr(&cf, "c"), 1);
    EXPECT_EQ(CF_CSize(&cf), 0);
}

TEST_F(CfTest, ArchivesPackedByArcmakeReadBackByteForByte) {
    const fs::path tool = fs::path(GRAPHER_BIN_DIR) / "arcmake";
    if (!fs::exists(tool)) GTEST_SKIP() << "arcmake not built";
    // The set has an empty file, a name with parentheses and one in mixed case, besides plain
    // binary and text.
    std::vector<std::pair<std::string, Bytes>> files = {
        {"conbmp.bmp", Seq(1078 + 64, 9)}, {"empty.txt", ""}, {"menu.txt", "Menu\r\nItem one\r\n"},
        {"fnt(8x8).bin", Seq(257 + 64 * 3, 4)}, {"Case.TXT", Seq(300, 77)},
    };
    Bytes list;
    for (auto &f : files) {
        WriteAll(f.first, f.second);
        // The list names one file a line, ended by CR and LF.
        list += f.first + "\r\n";
    }
    WriteAll("FILELIST.TXT", list);
    // The archive's name reaches the tool through standard input, and the tool's path is quoted
    // for the shell. Its output is kept to explain a failure.
    const std::string cmd = "printf 'packed.cf\\n' | '" + tool.string() + "' >arcmake.out 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << ReadAll("arcmake.out");
    ASSERT_EQ(CF_Load(&cf, "packed.cf"), 1);
    EXPECT_EQ(cf.count, static_cast<std::int32_t>(files.size()));
    for (auto &f : files) {
        // The 16 spare bytes let a read that runs on into the next entry show up as too large a
        // count.
        std::vector<char> buf(f.second.size() + 16, 0x5A);
        int got = CF_Read(&cf, buf.data(), 0, static_cast<int>(buf.size()), f.first.c_str());
        ASSERT_EQ(got, static_cast<int>(f.second.size())) << f.first;
        EXPECT_EQ(Bytes(buf.data(), static_cast<std::size_t>(got)), f.second) << f.first;
        ASSERT_EQ(CF_Curr(&cf, f.first.c_str()), 1);
        EXPECT_EQ(CF_CSize(&cf), static_cast<std::int64_t>(f.second.size()));
    }
    // The packed name is "Case.TXT", so the lower-case spelling must not match. With length 0 the
    // null buffer has nothing to receive.
    EXPECT_EQ(CF_Read(&cf, nullptr, 0, 0, "case.txt"), -1);
    EXPECT_EQ(CF_Close(&cf), 1);
}

}  // namespace
