// sheetpack.cpp -- makes a set of 8-bit bitmaps that share one palette: packs every 24-bit
// bitmap of the current directory into the sheet pbm.bmp (listed in bmdesc.txt) for a paint
// program to convert, then with -u cuts the converted 8-bit sheet back into ../<name> files.
// Each pass's outputs replace the old ones together (common/outfile), so a failed or killed
// run never leaves a sheet that does not match its description, nor half a set of pictures.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "common/bmp8.h"
#include "common/infile.h"
#include "common/outfile.h"
#include "common/procio.h"
#include "grapher_version.h"

namespace fs = std::filesystem;

namespace {

const int MAXPICS = 1024;           // pictures in one sheet
const int NAMELEN = 64;             // a name's room with its 0 byte
const int64_t MAXFILE = INT32_MAX;  // BMP sizes are 32-bit fields

struct tfdesc {
    char fname[NAMELEN];
    int32_t w;
    int32_t h;
    int32_t offset;  // where this picture's own pixel rows start
};

std::vector<tfdesc> fdesc;
unsigned char head[common::BMP_HEADER_BYTES];
std::vector<unsigned char> buf;  // the sheet's pixels

// The outputs being written, at file scope so that an allocation failure can remove them:
// the pack pass's two, and the unpack pass's pictures.
common::OutFile g_out[2];
std::vector<common::OutFile> g_pictures;

const char kUsage[] =
    "usage: sheetpack [-u]\n"
    "Packs every 24-bit *.bmp here side by side into the sheet pbm.bmp, listed in\n"
    "bmdesc.txt; with -u, cuts the 8-bit pbm.bmp back into the pictures, written\n"
    "into ../ under their names. Any other argument is refused with status 2.\n"
    "  -u          unpack\n"
    "  -h, --help  this text\n"
    "  --version   the version\n";

void Warn(const std::string &msg) { std::fprintf(stderr, "sheetpack: %s\n", msg.c_str()); }

int Fail(const std::string &msg) {
    Warn(msg);
    return 1;
}

int OutFail(const common::OutFile &o) {
    char msg[8400];
    return Fail(common::Out_Message(&o, msg, sizeof msg));
}

std::string Reason(int err) { return std::strerror(err ? err : EIO); }

// v raised to the next multiple of 4: a row's bytes in a BMP file, and the sheet's width.
int64_t Round4(int64_t v) {
    return static_cast<int64_t>(common::Bmp_RowBytes(static_cast<uint64_t>(v)));
}

bool EndsWithBmp(const std::string &n) {
    if (n.size() < 5) return false;
    std::string ext = n.substr(n.size() - 4);
    for (char &c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".bmp";
}

bool HasSpace(const std::string &n) {
    for (unsigned char c : n)
        if (std::isspace(c)) return true;
    return false;
}

// Only a plain name in the folder above: no way out of it through the description.
bool PlainName(const char *n) { return n[0] && !std::strpbrk(n, "/\\:") && !std::strstr(n, ".."); }

// A picture the sheet can take: an uncompressed bottom-up 24-bit bitmap whose rows all lie
// inside the file.  Returns an empty text when it is one, else why not.
std::string Check24(const std::string &name, tfdesc &d) {
    int err = 0;
    FILE *f = common::In_Open(name.c_str(), "rb", &err);
    if (!f)
        return err == common::IN_ENOTFILE ? "is not a file"
                                          : "cannot be opened (" + Reason(err) + ")";
    unsigned char h[common::BMP_HEADER_BYTES];
    size_t got = std::fread(h, 1, sizeof h, f);
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    if (got != sizeof h || common::Bmp_Get(h, common::BMP_SIGNATURE) != common::BMP_MAGIC)
        return "is not a bitmap";
    uint32_t hsize = common::Bmp_Get(h, common::BMP_INFO_SIZE),
             offset = common::Bmp_Get(h, common::BMP_PIXEL_OFFSET);
    int32_t w = common::Bmp_GetSigned(h, common::BMP_WIDTH),
            hgt = common::Bmp_GetSigned(h, common::BMP_HEIGHT);
    if (hsize < common::BMP_INFO_HEADER_BYTES ||
        common::Bmp_Get(h, common::BMP_BITS) != common::BMP24_BITS ||
        common::Bmp_Get(h, common::BMP_COMPRESSION) != common::BMP_UNCOMPRESSED)
        return "is not an uncompressed 24-bit bitmap";
    if (w <= 0 || hgt <= 0) return "has no bottom-up rows";
    int64_t stride = Round4((int64_t)w * common::BMP24_PIXEL_BYTES);
    if (offset < common::BMP_FILE_HEADER_BYTES + (uint64_t)hsize || (int64_t)offset > size ||
        hgt > (size - (int64_t)offset) / stride)
        return "is shorter than its rows";
    d.w = w;
    d.h = hgt;
    d.offset = static_cast<int32_t>(offset);
    std::memcpy(head, h, sizeof h);
    return std::string();
}

int Pack() {
    std::error_code ec;

    // The scan: names in byte order, so a rerun over the same files gives the same sheet.  An
    // old sheet is passed over, never packed into itself; it stays until the new one replaces it.
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(".", ec)) {
        std::string n = e.path().filename().string();
        if (n != "pbm.bmp" && EndsWithBmp(n) && e.is_regular_file(ec)) names.push_back(n);
    }
    if (ec) return Fail("cannot scan the current directory: " + ec.message());
    std::sort(names.begin(), names.end());

    int skipped = 0;
    int64_t sumw = 0, maxh = 0;
    for (const std::string &n : names) {
        if (n.size() >= static_cast<size_t>(NAMELEN))
            return Fail("name of 64 characters or more: " + n);
        if (HasSpace(n)) return Fail("name with white space cannot be described: " + n);
        if (!PlainName(n.c_str())) return Fail("name that unpacking would refuse: " + n);
        tfdesc d{};
        std::string why = Check24(n, d);
        if (!why.empty()) {
            Warn(n + " " + why + ", skipped");
            skipped++;
            continue;
        }
        if (static_cast<int>(fdesc.size()) >= MAXPICS) return Fail("more than 1024 pictures");
        std::snprintf(d.fname, sizeof d.fname, "%s", n.c_str());
        sumw += d.w;
        maxh = std::max<int64_t>(maxh, d.h);
        fdesc.push_back(d);
    }

    int64_t W = fdesc.empty() ? 4 : Round4(sumw), H = maxh;
    const int64_t px = common::BMP24_PIXEL_BYTES;
    if (W > MAXFILE || H > MAXFILE || (H && W * px > (MAXFILE - common::BMP_HEADER_BYTES) / H))
        return Fail("the sheet would be larger than 2 GiB");
    int64_t bytes = W * H * px;
    buf.assign(static_cast<size_t>(bytes), 0);
    std::printf("w=%d,h=%d\n", static_cast<int>(W), static_cast<int>(H));

    // Lay each picture in from its own pixel rows, bottom rows aligned.
    int64_t x = 0;
    for (const tfdesc &d : fdesc) {
        int err = 0;
        FILE *f = common::In_Open(d.fname, "rb", &err);
        if (f && std::fseek(f, d.offset, SEEK_SET) != 0) {
            err = errno;
            std::fclose(f);
            f = nullptr;
        }
        if (!f) {
            if (err == common::IN_ENOTFILE) return Fail(std::string(d.fname) + " is not a file");
            return Fail(std::string("cannot read ") + d.fname + ": " + Reason(err));
        }
        const int64_t rowBytes = (int64_t)d.w * px, fill = Round4(rowBytes) - rowBytes;
        for (int32_t r = 0; r < d.h; r++) {
            unsigned char *row = buf.data() + ((int64_t)r * W + x) * px;
            if (std::fread(row, 1, static_cast<size_t>(rowBytes), f) !=
                    static_cast<size_t>(rowBytes) ||
                std::fseek(f, static_cast<long>(fill), SEEK_CUR) != 0) {
                int err = std::ferror(f) ? errno : 0;
                std::fclose(f);
                return Fail(std::string("cannot read ") + d.fname +
                            (err ? ": " + Reason(err) : ": it is shorter than it was"));
            }
        }
        std::fclose(f);
        x += d.w;
    }
    // Six significant bits a channel: what the DAC can show.
    for (unsigned char &b : buf) b &= 0xFC;

    // A clean information header, whatever the pictures' own headers held.
    common::Bmp_Header(head, static_cast<uint32_t>(W), static_cast<uint32_t>(H), common::BMP24_BITS,
                       common::BMP_HEADER_BYTES, static_cast<uint32_t>(bytes));

    // The description and the sheet replace the old pair together, and only when both are whole.
    common::OutFile &desc = g_out[0], &sheet = g_out[1];
    if (!common::Out_OpenTogether(&desc, "bmdesc.txt")) return OutFail(desc);
    if (!common::Out_OpenTogether(&sheet, "pbm.bmp")) {
        common::Out_Abort(&desc);
        return OutFail(sheet);
    }
    common::Out_Write(&sheet, head, sizeof head);
    if (std::fprintf(desc.f, "%d\n", static_cast<int>(fdesc.size())) < 0)
        desc.err = errno ? errno : EIO, desc.step = "write";
    for (const tfdesc &d : fdesc)
        if (std::fprintf(desc.f, "%s %d %d\n", d.fname, d.w, d.h) < 0)
            desc.err = errno ? errno : EIO, desc.step = "write";
    common::Out_Write(&sheet, buf.data(), buf.size());
    common::OutFile *both[] = {&desc, &sheet};
    int which = 0;
    if (!common::Out_CommitAll(both, static_cast<int>(std::size(both)), &which))
        return OutFail(*both[which]);
    return skipped ? 1 : 0;
}

// Reads one white-space separated word of at most NAMELEN - 1 characters; 0 when there is
// none or it is longer.
int ReadName(FILE *f, char *out) {
    int c;
    do c = std::fgetc(f);
    while (c != EOF && std::isspace(c));
    int n = 0;
    while (c != EOF && !std::isspace(c)) {
        if (n >= NAMELEN - 1) return 0;
        out[n++] = static_cast<char>(c);
        c = std::fgetc(f);
    }
    out[n] = 0;
    return n > 0;
}

// An input of the unpack pass: "NAME is not a file" for a folder, a FIFO or a device.
int OpenFailed(const char *name, int err) {
    if (err == common::IN_ENOTFILE) return Fail(std::string(name) + " is not a file");
    return Fail(std::string("cannot open ") + name + ": " + Reason(err));
}

int Unpack() {
    // A pack run killed while it replaced the pair leaves a record: it is finished first, so
    // the sheet and its description read here always belong together.
    common::OutFile settle;
    for (const char *name : {"bmdesc.txt", "pbm.bmp"})
        if (!common::Out_Settle(&settle, name)) return OutFail(settle);
    int err = 0;
    FILE *desc = common::In_Open("bmdesc.txt", "r", &err);
    if (!desc) return OpenFailed("bmdesc.txt", err);
    FILE *sheet = common::In_Open("pbm.bmp", "rb", &err);
    if (!sheet) {
        std::fclose(desc);
        return OpenFailed("pbm.bmp", err);
    }
    std::fseek(sheet, 0, SEEK_END);
    long size = std::ftell(sheet);
    std::fseek(sheet, 0, SEEK_SET);

    auto refuse = [&](const std::string &msg) {
        std::fclose(desc);
        std::fclose(sheet);
        return Fail(msg);
    };

    if (std::fread(head, 1, sizeof head, sheet) != sizeof head ||
        common::Bmp_Get(head, common::BMP_SIGNATURE) != common::BMP_MAGIC)
        return refuse("pbm.bmp is not a bitmap");
    uint32_t hsize = common::Bmp_Get(head, common::BMP_INFO_SIZE),
             offset = common::Bmp_Get(head, common::BMP_PIXEL_OFFSET),
             used = common::Bmp_Get(head, common::BMP_COLOURS_USED);
    int32_t W = common::Bmp_GetSigned(head, common::BMP_WIDTH),
            H = common::Bmp_GetSigned(head, common::BMP_HEIGHT);
    if (common::Bmp_Get(head, common::BMP_BITS) != common::BMP8_BITS ||
        common::Bmp_Get(head, common::BMP_COMPRESSION) != common::BMP_UNCOMPRESSED ||
        hsize < common::BMP_INFO_HEADER_BYTES)
        return refuse("pbm.bmp is not an uncompressed 8-bit bitmap");
    if (W <= 0 || H < 0) return refuse("pbm.bmp has no bottom-up rows");
    if (used > common::BMP8_COLOURS) return refuse("pbm.bmp has more than 256 colours");
    if (used == 0) used = common::BMP8_COLOURS;
    const uint32_t palBytes = used * common::BMP_PAL_ENTRY_BYTES;
    int64_t stride = Round4(W);
    if ((uint64_t)common::BMP_FILE_HEADER_BYTES + hsize + palBytes > (uint64_t)size ||
        (int64_t)offset + stride * H > size)
        return refuse("pbm.bmp is shorter than its header says");

    // The palette follows the information header; entries past the colours used stay zero.
    unsigned char pal[common::BMP8_PALETTE_BYTES] = {0};
    std::fseek(sheet, static_cast<long>(common::BMP_FILE_HEADER_BYTES + hsize), SEEK_SET);
    if (std::fread(pal, 1, palBytes, sheet) != palBytes) return refuse("cannot read pbm.bmp");
    buf.assign(static_cast<size_t>(stride * H), 0);
    std::fseek(sheet, static_cast<long>(offset), SEEK_SET);
    if (!buf.empty() && std::fread(buf.data(), 1, buf.size(), sheet) != buf.size())
        return refuse("cannot read pbm.bmp");
    std::fclose(sheet);

    // The whole description is checked before any picture is written.
    int n = -1;
    if (std::fscanf(desc, "%d", &n) != 1 || n < 0 || n > MAXPICS) {
        std::fclose(desc);
        return Fail("bmdesc.txt does not begin with a picture count of 0 to 1024");
    }
    int64_t x = 0;
    for (int i = 0; i < n; i++) {
        tfdesc d{};
        if (!ReadName(desc, d.fname) || std::fscanf(desc, "%d %d", &d.w, &d.h) != 2) {
            std::fclose(desc);
            return Fail("bmdesc.txt: line " + std::to_string(i + 2) +
                        " is not a name of under 64 characters and two sizes");
        }
        if (!PlainName(d.fname)) {
            std::fclose(desc);
            return Fail(std::string("bmdesc.txt: not a plain file name: ") + d.fname);
        }
        if (d.w <= 0 || d.h <= 0 || x + d.w > W || d.h > H) {
            std::fclose(desc);
            return Fail(std::string("bmdesc.txt: ") + d.fname + " does not lie inside the sheet");
        }
        d.offset = static_cast<int32_t>(x);
        x += d.w;
        fdesc.push_back(d);
    }
    std::fclose(desc);
    std::printf("%d\n", n);

    // Each picture: the sheet's header with its own sizes, the sheet's palette, its rows.
    common::Bmp_Put(head, common::BMP_COLOURS_USED, 0);
    common::Bmp_Put(head, common::BMP_COLOURS_IMPORTANT, 0);
    common::Bmp_Put(head, common::BMP_INFO_SIZE, common::BMP_INFO_HEADER_BYTES);
    common::Bmp_Put(head, common::BMP_PLANES, 1);
    // The pictures replace older ones of their names together, once every one is whole.
    g_pictures.assign(fdesc.size(), common::OutFile());
    std::vector<common::OutFile *> all;
    auto drop = [&](const common::OutFile &failed) {
        int status = OutFail(failed);
        for (common::OutFile &o : g_pictures) common::Out_Abort(&o);
        return status;
    };
    for (size_t i = 0; i < fdesc.size(); i++) {
        const tfdesc &d = fdesc[i];
        std::string path = std::string("../") + d.fname;
        std::printf("%s %d %d\n", path.c_str(), d.w, d.h);
        int64_t R = Round4(d.w);
        common::Bmp_Put(head, common::BMP_FILE_SIZE,
                        static_cast<uint32_t>(R * d.h + common::BMP8_PIXEL_OFFSET));
        common::Bmp_Put(head, common::BMP_PIXEL_OFFSET, common::BMP8_PIXEL_OFFSET);
        common::Bmp_Put(head, common::BMP_WIDTH, static_cast<uint32_t>(d.w));
        common::Bmp_Put(head, common::BMP_HEIGHT, static_cast<uint32_t>(d.h));
        common::Bmp_Put(head, common::BMP_IMAGE_SIZE, static_cast<uint32_t>(R * d.h));
        std::vector<unsigned char> row(static_cast<size_t>(R), 0);
        common::OutFile &f = g_pictures[i];
        if (!common::Out_OpenTogether(&f, path.c_str())) return drop(f);
        bool ok =
            common::Out_Write(&f, head, sizeof head) && common::Out_Write(&f, pal, sizeof pal);
        for (int32_t r = 0; r < d.h && ok; r++) {
            std::memcpy(row.data(), buf.data() + r * stride + d.offset, static_cast<size_t>(d.w));
            ok = common::Out_Write(&f, row.data(), row.size());
        }
        // Closed now: a set of many pictures needs no descriptor per picture.
        if (!ok || !common::Out_Seal(&f)) return drop(f);
        all.push_back(&f);
    }
    int which = 0;
    if (!common::Out_CommitAll(all.data(), static_cast<int>(all.size()), &which))
        return drop(*all[which]);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    bool unpack = false;
    auto take = [&](int, char **args, int i) {
        if (std::strcmp(args[i], "-u") != 0) return 0;
        unpack = true;
        return 1;
    };
    auto run = [&] { return unpack ? Unpack() : Pack(); };
    return common::Proc_MainFinish(
        argc, argv, "sheetpack", GRAPHER_VERSION_TEXT, kUsage, take, run, [] {
            common::Out_Abort(&g_out[0]);
            common::Out_Abort(&g_out[1]);
            for (common::OutFile &o : g_pictures) common::Out_Abort(&o);
            std::fputs("sheetpack: not enough memory for the sheet\n", stderr);
            return 1;
        });
}
