// menu_test.cpp -- menus: the description rules as tables of texts and the items they build,
// the slider and switch pictures, the runtime's commands and drawing, and a real description
// packed by arcmake driven through the machine's keyboard.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "plotter_fixture.h"
#include "ui/menu.h"

using namespace grapher;

namespace {

// Menu actions are expressions, and the tests watch them through one function, mark(n), which
// appends n to this list. A description is packed into an archive as m.txt, opened as cf and
// turned by Menu_Load into sections and items; a test then inspects the items, sends commands or
// scan codes, and reads back this list, the three variables or vid_buf. A second load is refused
// while a menu is present, so table tests reset the menu before each row. The list keeps the order
// of the calls and must be cleared before the step being measured.
std::vector<int> g_marks;
word T_Mark(const word *a) {
    g_marks.push_back(W_ToInt(a[0]));
    return W_Int(0);
}
// Registered by address in SetUp under the name "mark"; being static, it stays valid for as long
// as expressions can call it.
FVEntry e_mark = {T_Mark, 1, 0, 0.0f, 0};

// SetUp registers these as "volume", "count" and "sound". A VREF in a description reaches them by
// those names, so a test can set a value directly and see what a command makes of it.
std::int32_t g_vol, g_cnt, g_snd;

// Every menu global back at its start-up value.  Pictures still in a live heap are released
// first: their owner slots are these globals, which the next load registers again.
void ResetMenu(bool heapAlive = true) {
    // SetUp passes false: the heaps of the test before were closed in TearDown, so picture
    // pointers left in the globals lead nowhere and must not be handed to Surf_Dispose.
    if (heapAlive) {
        for (Surface **s : {&menu_barsurf, &menu_barwsk, &menu_ons, &menu_offs})
            if (*s) Surf_Dispose(s);
    }
    Menu_ResetState();
}

gfxtest::Bytes Solid(int w, int h, int colour) { return gfxtest::Bytes(static_cast<std::size_t>(w * h), static_cast<char>(colour)); }

// Cap: columns 10..14 (5 wide, 3 high).  Knob: 10 x 4 of colour 9.  Switches: 16 x 8.
gfxtest::Bytes CapBmp() {
    // The columns differ from one another, so copying them in the wrong order or failing to mirror
    // them shows in the track.
    gfxtest::Bytes px;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) px.push_back(static_cast<char>(10 + x));
    return gfxtest::MakeBmp(5, 3, px);
}

// A false field leaves the file out of the archive while Load still asks for it by name, which is
// how the tests get a missing picture.
struct Pics {
    bool cap = true, knob = true, on = true, off = true;
};

// A null pointer prints as "-" and an empty string as nothing, so a text that was never set can be
// told from one set to "".
std::string Str(const char *s) { return s ? std::string(s) : std::string("-"); }

// One line summing up an item, LF written as \n.
std::string Describe(const MenuItem *it) {
    if (!it) return "no item";
    std::string name = Str(it->name), out;
    for (char c : name) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    // The section number is printed just when the sub flag is set, so a submenu reference to
    // section 0 reads sub=0 and an item without one reads sub=-.
    out = "name=" + out + " type=" + std::to_string(it->type) + " hid=" + std::to_string(it->hidden) +
          " act=" + Str(it->action) + " sub=" + (it->sub ? std::to_string(it->subsec) : "-") +
          " vref=" + Str(it->vref) + " par=";
    // Missing numbers give "-", which keeps them apart from the valid triple 0,0,0.
    if (it->params)
        out += std::to_string(it->params[0]) + "," + std::to_string(it->params[1]) + "," +
               std::to_string(it->params[2]);
    else
        out += "-";
    out += " list=";
    if (!it->list) out += "-";
    // Entries come out as label:action in list order. Pairs a/x and b/y give "a:x,b:y last=1",
    // where last is the index of the final entry, one less than their number.
    for (const MenuListEntry *e = it->list; e; e = e->next)
        out += Str(e->label) + ":" + Str(e->action) + (e->next ? "," : "");
    if (it->list) out += " last=" + std::to_string(it->last);
    return out;
}

std::vector<std::string> AltLines(const MenuItem *it) {
    std::vector<std::string> v;
    // A null item or one without help gives an empty vector, whereas an empty ALT text gives one
    // empty line; the wrapping table relies on the difference.
    for (const MenuAltLine *l = it ? it->alt : nullptr; l; l = l->next) v.push_back(Str(l->text));
    return v;
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The function and the three variables are registered anew for each test, after the fresh
        // start; ResetMenu(false) then clears whatever menu globals the previous test left.
        plottest::Fresh();
        ResetMenu(false);
        g_marks.clear();
        ASSERT_EQ(Expr_AddFV("mark", &e_mark), 1);
        g_vol = g_cnt = g_snd = 0;
        ASSERT_EQ(VR_New("volume", VR_INT, &g_vol), VR_OK);
        ASSERT_EQ(VR_New("count", VR_INT, &g_cnt), VR_OK);
        ASSERT_EQ(VR_New("sound", VR_INT, &g_snd), VR_OK);
    }
    void TearDown() override {
        if (cf.state == CF_OPEN) CF_Close(&cf);
        CloseKeySys();
        CloseMem();
    }

    // Packs text (and the pictures asked for) into an archive and opens it as cf.
    void Pack(const std::string &text, Pics p = Pics()) {
        // A test may pack several archives, and cf is reused for each, so the open one is closed
        // first.
        if (cf.state == CF_OPEN) CF_Close(&cf);
        std::vector<std::pair<std::string, gfxtest::Bytes>> entries = {{"m.txt", text}};
        if (p.cap) entries.push_back({"cap.bmp", CapBmp()});
        if (p.knob) entries.push_back({"knob.bmp", gfxtest::MakeBmp(10, 4, Solid(10, 4, 9))});
        if (p.on) entries.push_back({"on.bmp", gfxtest::MakeBmp(16, 8, Solid(16, 8, 2))});
        if (p.off) entries.push_back({"off.bmp", gfxtest::MakeBmp(16, 8, Solid(16, 8, 4))});
        EXPECT_EQ(gfxtest::LoadArchive(gfxtest::MakeArchive(entries)), 1);
    }
    // The same, loaded as the menu.
    int Load(const std::string &text, int width = 200, int barlen = 100, Pics p = Pics()) {
        // The result of Menu_Load is passed back unchecked, because some tests want a particular
        // one.
        Pack(text, p);
        return Menu_Load(&cf, "m.txt", width, "cap.bmp", "knob.bmp", barlen, "on.bmp", "off.bmp");
    }
    // A fresh menu state for the next row of a table (the heaps are kept).
    int Reload(const std::string &text, int width = 200) {
        // Without the reset Menu_Load would answer -1 from the second row of a table on.
        ResetMenu();
        return Load(text, width);
    }

    gfxtest::TempDir dir_;
};

// ---- description rules ---------------------------------------------------------------

TEST_F(MenuTest, SectionHeaders) {
    const std::string long40(40, 'n');
    // names and counts run in parallel, one entry per section expected. A header that makes no
    // section therefore has no entry, as with ":Tail", which the text ends before its line does.
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> names;
        std::vector<int> counts;
    } cases[] = {
        {"name and two items", ":Main\r\n<NAME=\"a\"><NAME=\"b\">\r\n", {"Main"}, {2}},
        {"last header without a line end makes no section", ":Main\r\n<\"a\">\r\n:Tail", {"Main"}, {1}},
        {"a bare CR or LF ends a header", ":A\r<\"a\">:B\n<\"b\"><\"c\">", {"A", "B"}, {1, 2}},
        {"spaces belong to the name", ": Two words \r\n", {" Two words "}, {0}},
        {"text and items before the first header are ignored", "<\"x\"> junk\r\n:A\r\n<\"y\">", {"A"}, {1}},
        {"a colon inside a value is no header", ":A\r\n<NAME=\"x:y\r\n\">\r\n:B\r\n", {"A", "B"}, {1, 0}},
        {"brackets inside values are text", ":A\r\n<NAME=\"a>b<c\">", {"A"}, {1}},
        {"a colon in a header line is part of the name", ":A:B\r\n", {"A:B"}, {0}},
        {"names are cut to 32 characters", ":" + long40 + "\r\n", {std::string(32, 'n')}, {0}},
        {"empty text", "", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Reload(c.text), 1);
        // The sizes must agree before the loop, since it uses the expected length to index
        // menu_stab.
        ASSERT_EQ(menu_nsections, c.names.size());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(menu_stab[i].name, c.names[i]);
            EXPECT_EQ(menu_stab[i].count, c.counts[i]);
            EXPECT_EQ(menu_stab[i].cur, 0);
        }
    }
    // The table checks section names and item counts alone; this second load shows that the
    // brackets also survive inside the item's name.
    ASSERT_EQ(Reload(":A\r\n<NAME=\"a>b<c\">"), 1);
    EXPECT_EQ(Str(Menu_FindItem(0, 0)->name), "a>b<c");
}

TEST_F(MenuTest, ItemKeywords) {
    // The rest of the summary line for an item where nothing but the name was given, so
    // only("Start") expects "name=Start type=0 hid=0" and so on.
    const char *const base = "type=0 hid=0 act=- sub=- vref=- par=- list=-";
    auto only = [&](const std::string &name) { return "name=" + name + " " + base; };
    // body is the text between the angle brackets. BAR and VAR need three numbers separated by
    // spaces and then set type and numbers together; anything less changes neither. LIST takes
    // label and action in pairs and stops at the first that is incomplete: 'a','x','b' keeps a:x
    // with last=0. Numbers beyond 32 bits are held at the nearest limit. A later ACTION replaces
    // an earlier one, even when one is a submenu and the other an expression.
    struct Case {
        const char *body;
        std::string want;
    } cases[] = {
        {"NAME=\"Start\"", only("Start")},
        {"  name  =  \"Start\"  ", only("Start")},
        {"NaMe= \"Start\"", only("Start")},
        {"\"Start\"", only("Start")},
        {"NAME=\"a\" \"b\"", only("b")},  // a bare value goes to the keyword before it
        {"NAME\t=\"Start\"", only("-")},  // a tab is part of the keyword
        {"COLOUR=\"red\" NAME=\"a\"", only("a")},
        {"NAME=\"a\\nb\"", only("a\\nb")},
        {"NAME=\"a\\qb\\\\c\"", only("aqb\\c")},
        {"NAME=\"x<y>z:w\"", only("x<y>z:w")},
        {"NAME=\"li\r\nne\"", only("line")},
        {"NA\r\nME=\"a\"", only("a")},
        {"NAME=\"ab\\\"", only("ab")},  // an escaped quote still closes the value
        {"HIDDEN=\"0\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"HIDDEN=\"00\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"HIDDEN=\"1\"", "name=- type=0 hid=1 act=- sub=- vref=- par=- list=-"},
        {"HIDDEN=\"no\"", "name=- type=0 hid=1 act=- sub=- vref=- par=- list=-"},
        {"HIDDEN=\"\"", "name=- type=0 hid=1 act=- sub=- vref=- par=- list=-"},
        {"VREF=\"$vol\"", "name=- type=0 hid=0 act=- sub=- vref=vol par=- list=-"},
        {"VREF=\"vol\"", "name=- type=0 hid=0 act=- sub=- vref=vol par=- list=-"},
        {"VREF=\"  $vol\"", "name=- type=0 hid=0 act=- sub=- vref=vol par=- list=-"},
        {"TYPE=\"bar\"", "name=- type=1 hid=0 act=- sub=- vref=- par=- list=-"},
        {"TYPE=\"OnOff\"", "name=- type=2 hid=0 act=- sub=- vref=- par=- list=-"},
        {"TYPE=\"vAr\"", "name=- type=3 hid=0 act=- sub=- vref=- par=- list=-"},
        {"TYPE=\"list\"", "name=- type=4 hid=0 act=- sub=- vref=- par=- list=-"},
        {"TYPE=\"BAR\" TYPE=\"normal item\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"TYPE=\"BAR\" TYPE=\"NORMAL  ITEM\"", "name=- type=1 hid=0 act=- sub=- vref=- par=- list=-"},
        {"TYPE=\"BARS\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"BAR=\"0 100 5\"", "name=- type=1 hid=0 act=- sub=- vref=- par=0,100,5 list=-"},
        {"VAR=\"-5 +5 1\"", "name=- type=3 hid=0 act=- sub=- vref=- par=-5,5,1 list=-"},
        {"VAR=\"  7  8  9\"", "name=- type=3 hid=0 act=- sub=- vref=- par=7,8,9 list=-"},
        {"BAR=\"99999999999 -99999999999 1\"",
         "name=- type=1 hid=0 act=- sub=- vref=- par=2147483647,-2147483648,1 list=-"},
        {"BAR=\"0 100\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"BAR=\"0,100,5\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"VAR=\"a 1 2\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"VAR=\"1 - 2\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"LIST=\"'a','x','b','y'\"", "name=- type=4 hid=0 act=- sub=- vref=- par=- list=a:x,b:y last=1"},
        {"LIST=\" 'a' , 'x=1|`y' ,'b','' \"",
         "name=- type=4 hid=0 act=- sub=- vref=- par=- list=a:x=1|`y,b: last=1"},
        {"LIST=\"'a','x','b'\"", "name=- type=4 hid=0 act=- sub=- vref=- par=- list=a:x last=0"},
        {"LIST=\"'a'\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"LIST=\"'','x','b','y'\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"LIST=\"'a','x' 'b','y'\"", "name=- type=4 hid=0 act=- sub=- vref=- par=- list=a:x last=0"},
        {"LIST=\"'a','x\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"ACTION=\"  go(1)\"", "name=- type=0 hid=0 act=go(1) sub=- vref=- par=- list=-"},
        {"ACTION=\":Sub\"", "name=- type=0 hid=0 act=- sub=1 vref=- par=- list=-"},
        {"ACTION=\" :Top\"", "name=- type=0 hid=0 act=- sub=0 vref=- par=- list=-"},
        {"ACTION=\":Nope\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"ACTION=\":sub\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"ACTION=\":Spaced\"", "name=- type=0 hid=0 act=- sub=- vref=- par=- list=-"},
        {"ACTION=\": Spaced\"", "name=- type=0 hid=0 act=- sub=2 vref=- par=- list=-"},
        {"ACTION=\"go\" ACTION=\":Sub\"", "name=- type=0 hid=0 act=- sub=1 vref=- par=- list=-"},
        {"ACTION=\":Sub\" ACTION=\"go\"", "name=- type=0 hid=0 act=go sub=- vref=- par=- list=-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // The submenus come after the item: references look forward.
        ASSERT_EQ(Reload(std::string(":Top\r\n<") + c.body + ">\r\n:Sub\r\n: Spaced\r\n"), 1);
        // Top, Sub and " Spaced" are sections 0, 1 and 2, which are the numbers expected after
        // sub=. The last name includes its leading space, so ":Spaced" finds nothing and ":
        // Spaced" finds 2.
        ASSERT_EQ(menu_nsections, 3);
        ASSERT_EQ(menu_stab[0].count, 1);
        EXPECT_EQ(Describe(Menu_FindItem(0, 0)), c.want);
    }
}

TEST_F(MenuTest, KeywordCaseAndSpacingBuildTheSameItem) {
    // Both items say the same thing; the second uses other letter case, extra spaces, a line break
    // between pairs and a variable name without the dollar sign.
    ASSERT_EQ(Load(":T\r\n<NAME=\"a\" TYPE=\"VAR\" VAR=\"1 2 3\" VREF=\"$x\" HIDDEN=\"0\" ACTION=\"go\">\r\n"
                   "<  name = \"a\"  type  =\"var\" var= \"1 2 3\" vref =\"x\"\r\n hidden= \"0\" action =\"go\">\r\n"),
              1);
    ASSERT_EQ(menu_stab[0].count, 2);
    EXPECT_EQ(Describe(Menu_FindItem(0, 0)), Describe(Menu_FindItem(0, 1)));
    // Comparing the two items with each other would pass if both were wrong in the same way, so
    // one is also held against a fixed text.
    EXPECT_EQ(Describe(Menu_FindItem(0, 0)), "name=a type=3 hid=0 act=go sub=- vref=x par=1,2,3 list=-");
}

TEST_F(MenuTest, TxtToParAndParResults) {
    // Menu_TXT2Par edits its argument in place: letters become capitals and the text is cut at the
    // first space. "hid den" is therefore left as "HID" and is unknown, while the trailing spaces
    // of "hidden   " do no harm.
    struct Case {
        const char *keyword;
        int index;
        const char *after;  // the keyword as left in place
    } cases[] = {
        {"name", 0, "NAME"},     {"Type", 1, "TYPE"},   {"ACTION", 2, "ACTION"}, {"alt", 3, "ALT"},
        {"vref", 4, "VREF"},     {"bar", 5, "BAR"},     {"var", 6, "VAR"},       {"list", 7, "LIST"},
        {"hidden   ", 8, "HIDDEN"}, {"hid den", -1, "HID"}, {"names", -1, "NAMES"}, {"", -1, ""},
    };
    for (const Case &c : cases) {
        // A writable copy, because the function changes the text and the table holds literals.
        char buf[32];
        std::strcpy(buf, c.keyword);
        EXPECT_EQ(Menu_TXT2Par(buf), c.index) << c.keyword;
        EXPECT_STREQ(buf, c.after);
    }
    EXPECT_EQ(Menu_TXT2Par(nullptr), -1);

    ASSERT_EQ(Load(":A\r\n<>"), 1);
    // An item outside any menu, zeroed so that fields Menu_Par does not set read as absent. The
    // menu loaded above supplies section A, which makes ":A" resolve and ":B" fail.
    MenuItem it;
    std::memset(&it, 0, sizeof it);
    EXPECT_EQ(Menu_Par(9, "x", &it), 0);
    EXPECT_EQ(Menu_Par(-1, "x", &it), 0);
    EXPECT_EQ(Menu_Par(MENU_P_TYPE, "bars", &it), 0);
    EXPECT_EQ(Menu_Par(MENU_P_ACTION, ":B", &it), 0);
    EXPECT_EQ(Menu_Par(MENU_P_ACTION, ":A", &it), 1);
    EXPECT_EQ(Menu_Par(MENU_P_NAME, "n", nullptr), 0);
    EXPECT_EQ(Menu_Par(MENU_P_NAME, nullptr, &it), 0);
    // Of the calls above one succeeded, so sub=0 may be the only change; the refused ones must
    // have left the item as it was.
    EXPECT_EQ(Describe(&it), "name=- type=0 hid=0 act=- sub=0 vref=- par=- list=-");
}

TEST_F(MenuTest, LongPairsAndNamesAreCut) {
    const std::string big(3000, 'x');
    // 40 characters, of which a section name keeps the first 32. References are cut the same way,
    // so the long form and the bare 32 letters both find section 0.
    const std::string name40 = std::string(32, 'S') + "tail-cut";
    ASSERT_EQ(Load(":" + name40 + "\r\n<NAME=\"" + big + "\" ACTION=\":" + name40 + "\">" +
                   "<VREF=\"" + big + "\"><ACTION=\":" + std::string(32, 'S') + "\">"),
              1);
    const MenuItem *a = Menu_FindItem(0, 0);
    // Keyword and value share 2047 characters: "NAME" leaves 2043 for the value.
    EXPECT_EQ(Str(a->name), std::string(2043, 'x'));
    EXPECT_EQ(a->sub, 1);
    // VREF has four letters like NAME, so the value gets the same 2047 - 4 = 2043 characters.
    EXPECT_EQ(Str(Menu_FindItem(0, 1)->vref), std::string(2043, 'x'));
    EXPECT_EQ(Menu_FindItem(0, 2)->sub, 1);
    EXPECT_EQ(Menu_Section2int(name40.c_str()), 0);
    // A shorter beginning of the name is no match: the names must agree whole once they are cut.
    EXPECT_EQ(Menu_Section2int("SSS"), -1);
    EXPECT_EQ(Menu_Section2int(nullptr), -1);
}

TEST_F(MenuTest, AltWrapping) {
    // Width is in pixels and a character takes 8, so 80 holds ten. In "abc def ghi jkl" the word
    // ghi would end at the eleventh character, so the break comes before it and the first line
    // keeps its trailing space. Words themselves are not split: the fifteen letters of
    // "abcdefghijklmno" stay together, and at width 0 the break still falls between words.
    struct Case {
        int width;
        const char *text;
        std::vector<std::string> lines;
    } cases[] = {
        {80, "abc def ghi jkl", {"abc def ", "ghi jkl"}},
        {80, "abc def", {"abc def"}},
        {80, "", {""}},
        {80, " ,. lead", {"lead"}},
        {80, "abcdefghijklmno pq", {"abcdefghijklmno ", "pq"}},
        {80, "one, two; three", {"one, two; three"}},  // broken only where a word begins
        {80, "abcdefghij abc", {"abcdefghij ", "abc"}},
        // After a break the carried word is the next break point: every later break still
        // falls before the previous word.
        {80, "aaaaaaa bbbbbbb ccccccc ddddddd", {"aaaaaaa ", "bbbbbbb ", "ccccccc ddddddd"}},
        {80, "aaaaaaa bbbbbbb ccccccc ddddddd eeeeeee", {"aaaaaaa ", "bbbbbbb ", "ccccccc ", "ddddddd eeeeeee"}},
        {160, "abc def ghi jkl", {"abc def ghi jkl"}},
        {0, "ab cd", {"ab ", "cd"}},
        {80, "line\\none", {"line\none"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(Reload(std::string(":A\r\n<ALT=\"") + c.text + "\">", c.width), 1);
        EXPECT_EQ(AltLines(Menu_FindItem(0, 0)), c.lines);
    }
    // A font whose cells advance by nothing keeps the text as one line.
    Font flat = {0, 8, 0, nullptr, nullptr, 0};
    ResetMenu();
    menu_font_alt = &flat;
    // Load and not Reload, since the reset in Reload would put menu_font_alt back.
    ASSERT_EQ(Load(":A\r\n<ALT=\"abc def ghi jkl mno\">", 80), 1);
    EXPECT_EQ(AltLines(Menu_FindItem(0, 0)), std::vector<std::string>{"abc def ghi jkl mno"});
}

TEST_F(MenuTest, DescriptionLimits) {
    // More than 255 headers: the table stops at 255 and later items go nowhere.
    std::string text;
    // Header and item carry the same number, so an item filed under the wrong section can be
    // recognised by its name.
    for (int i = 0; i < 300; ++i) text += ":S" + std::to_string(i) + "\r\n<\"i" + std::to_string(i) + "\">\r\n";
    ASSERT_EQ(Load(text), 1);
    EXPECT_EQ(menu_nsections, 255);
    EXPECT_EQ(Str(Menu_FindItem(254, 0)->name), "i254");
    // Had the items after the table was full gone to the last section, this count would be 46:
    // i254 and the 45 that follow it.
    EXPECT_EQ(menu_stab[254].count, 1);
    EXPECT_EQ(Menu_Section2int("S255"), -1);
    EXPECT_EQ(Menu_FindItem(255, 0), nullptr);

    // Only 32768 bytes are read: an item cut by the end has no name, a header after it none.
    std::string big = ":A\r\n<NAME=\"in\">";
    // Padding up to byte 32760 leaves room for eight more bytes before the limit: the opening
    // <NAME=" and the letter s. The item has begun and is counted, but its value has no closing
    // quote, so the name stays null.
    big.append(32760 - big.size(), ' ');
    big += "<NAME=\"straddles\">\r\n:B\r\n<\"b\">";
    // Guards the setup: a text that did not cross the limit would test nothing.
    ASSERT_GT(big.size(), 32768u);
    ASSERT_EQ(Reload(big), 1);
    EXPECT_EQ(menu_nsections, 1);
    ASSERT_EQ(menu_stab[0].count, 2);
    EXPECT_EQ(Str(Menu_FindItem(0, 0)->name), "in");
    EXPECT_EQ(Menu_FindItem(0, 1)->name, nullptr);
}

TEST_F(MenuTest, LoadResults) {
    EXPECT_EQ(Load(":A\r\n<\"a\">"), 1);
    EXPECT_EQ(menu_width, 200);
    // A second description is refused and changes nothing.
    EXPECT_EQ(Menu_Load(&cf, "m.txt", 80, nullptr, nullptr, 0, nullptr, nullptr), -1);
    // -1 means that a menu is already there, as opposed to 0 for a failed load. The width of 80
    // passed in the refused call must not have been stored either.
    EXPECT_EQ(menu_nsections, 1);
    EXPECT_EQ(menu_width, 200);
    EXPECT_EQ(menu_stab[0].count, 1);

    ResetMenu();
    EXPECT_EQ(Menu_Load(&cf, "missing.txt", 80, nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(Menu_Load(&cf, nullptr, 80, nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(menu_nsections, 0);
    // A failed read leaves the way open for a description that can be read.
    EXPECT_EQ(Menu_Load(&cf, "m.txt", 80, nullptr, nullptr, 0, nullptr, nullptr), 1);
    // There was no reset between the two failures and this success, so a failed read must not
    // count as a loaded menu. Null picture names are no failure: the menu loads with barwidth 0
    // and no switch pictures.
    EXPECT_EQ(menu_nsections, 1);
    EXPECT_EQ(menu_barwidth, 0);
    EXPECT_EQ(menu_ons, nullptr);
}

TEST_F(MenuTest, StaticHeapRunningOutIsReported) {
    if (cf.state == CF_OPEN) CF_Close(&cf);
    std::string text = ":A\r\n";
    for (int i = 0; i < 2000; ++i) text += "<NAME=\"" + std::string(12, 'n') + "\">";
    // The archive is opened before the heap is filled, so that the shortage strikes while the
    // items are being built.
    ASSERT_EQ(gfxtest::LoadArchive(gfxtest::MakeArchive({{"m.txt", text}})), 1);
    // Leave the static heap only a little room.
    const std::uint64_t room = static_cast<std::uint64_t>(mem_sheaptop - mem_sheapwsk);
    ASSERT_NE(Mem_SAlloc(room - 4096), nullptr);
    EXPECT_EQ(Menu_Load(&cf, "m.txt", 80, nullptr, nullptr, 0, nullptr, nullptr), 0);
    ASSERT_EQ(menu_nsections, 1);
    // What was built stays, whole.
    EXPECT_GT(menu_stab[0].count, 0);
    EXPECT_LT(menu_stab[0].count, 2000);
    int n = 0;
    // Walking the chain shows that the counter and the links agree, so a half-built item is
    // neither counted nor linked.
    for (const MenuItem *it = menu_stab[0].first; it; it = it->next) ++n;
    EXPECT_EQ(n, menu_stab[0].count);
}

// ---- slider and switch pictures --------------------------------------------------------

TEST_F(MenuTest, TrackFromTheCap) {
    // The track is the cap's first four columns, its fifth repeated barlen times, then the four
    // again mirrored. The width is thus 2 * (5 - 1) + barlen: 108 for 100, and 8 for 0, where the
    // repeated column is absent.
    struct Case {
        int barlen;
        int width;
    } cases[] = {{100, 108}, {0, 8}, {1, 9}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.barlen);
        ResetMenu();
        ASSERT_EQ(Load(":A\r\n", 200, c.barlen), 1);
        ASSERT_NE(menu_barsurf, nullptr);
        ASSERT_NE(menu_barwsk, nullptr);
        EXPECT_EQ(menu_barsurf->w, c.width);
        EXPECT_EQ(menu_barsurf->h, 3);
        EXPECT_EQ(menu_barpw, 4);
        EXPECT_EQ(menu_barwidth, c.barlen);
        std::vector<int> want = {10, 11, 12, 13};
        want.insert(want.end(), static_cast<std::size_t>(c.barlen), 14);
        want.insert(want.end(), {13, 12, 11, 10});
        for (int y = 0; y < 3; ++y) {
            // Rows lie directly after one another, so row y starts at y * width. Comparing whole
            // rows catches a column shifted by one, which a check of a few pixels could miss.
            std::vector<int> row(menu_barsurf->data + y * c.width, menu_barsurf->data + (y + 1) * c.width);
            EXPECT_EQ(row, want) << "row " << y;
        }
        EXPECT_EQ(menu_barwsk->w, 10);
    }
}

TEST_F(MenuTest, LoadBarFailuresAndNoLeaks) {
    ASSERT_EQ(Load(":A\r\n"), 1);
    // The baseline with track and knob loaded. Later reloads must return to exactly these figures,
    // so both bytes and owner entries that are left behind show up.
    const std::int32_t dmem = mem_dmem, slots = mem_wsk;
    // Replacing the pictures leaves the dynamic heap as it was: the cap surface is gone.
    ASSERT_EQ(Menu_LoadBar(&cf, "cap.bmp", "knob.bmp", 100), 1);
    EXPECT_EQ(mem_dmem, dmem);
    EXPECT_EQ(mem_wsk, slots);

    // Menu_LoadBar deals with the track first and the knob second. An error before the knob's turn
    // loses the track but keeps the old knob; a missing knob picture is noticed after the new
    // track is in place, which leaves the reverse.
    struct Case {
        const char *what, *cap, *knob;
        int barlen;
        bool track;  // the new track is kept (the knob is then gone)
    } cases[] = {
        {"negative length", "cap.bmp", "knob.bmp", -1, false},
        {"no cap", "nocap.bmp", "knob.bmp", 100, false},
        {"cap not a picture", "m.txt", "knob.bmp", 100, false},
        {"no knob", "cap.bmp", "noknob.bmp", 100, true},
        {"null names", nullptr, nullptr, 100, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Menu_LoadBar(&cf, c.cap, c.knob, c.barlen), 0);
        // Whichever step fails, the width goes to 0, even in the case where a new track exists.
        EXPECT_EQ(menu_barwidth, 0);
        EXPECT_EQ(menu_barsurf != nullptr, c.track);
        // Before the knob's turn the old knob stays.
        EXPECT_EQ(menu_barwsk != nullptr, !c.track);
        // Loads a good pair again, so the next row starts with both pictures present, and shows
        // that the failed call left no block or owner entry behind.
        ASSERT_EQ(Menu_LoadBar(&cf, "cap.bmp", "knob.bmp", 100), 1);
        EXPECT_EQ(mem_dmem, dmem);
        EXPECT_EQ(mem_wsk, slots);
    }
}

TEST_F(MenuTest, SwitchPicturesComeAsAPair) {
    // One picture without its partner is dropped, so the drawing code finds either two switch
    // pictures or none and can fall back to text.
    struct Case {
        const char *what;
        Pics pics;
        bool loaded;
    } cases[] = {
        {"both", Pics(), true},
        {"no off picture", Pics{true, true, true, false}, false},
        {"no on picture", Pics{true, true, false, true}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetMenu();
        Pack(":A\r\n", c.pics);
        // Taken after the reset and with the archive open, so the difference counts menu pictures
        // alone. A picture accounts for two table entries: four pictures give 8, track and knob
        // alone give 4.
        const std::int32_t slots = mem_wsk;
        // The load succeeds even when a switch picture is missing; the menu itself does not depend
        // on it.
        ASSERT_EQ(Menu_Load(&cf, "m.txt", 200, "cap.bmp", "knob.bmp", 100, "on.bmp", "off.bmp"), 1);
        EXPECT_EQ(menu_ons != nullptr, c.loaded);
        EXPECT_EQ(menu_offs != nullptr, c.loaded);
        // Track and knob, plus the pair when it loaded: nothing else stays registered.
        EXPECT_EQ(mem_wsk - slots, (c.loaded ? 4 : 2) * 2);
    }
}

// ---- runtime -------------------------------------------------------------------------------

TEST_F(MenuTest, UpAndDownPassOverHiddenItems) {
    // curs lists the selection after each command. For "VHV" with "dduu" it goes 0, 2, 0, 2, 0:
    // the hidden middle item is passed in both directions and the ends wrap round. With a single
    // visible item, or none, the selection stays where it is and the search for another must end.
    struct Case {
        const char *items;  // V visible, H hidden
        const char *cmds;   // u up, d down
        std::vector<int> curs;
    } cases[] = {
        {"VVV", "uddd", {2, 0, 1, 2}},
        {"VHV", "dduu", {2, 0, 2, 0}},
        {"HVV", "du", {1, 2}},
        {"VHH", "du", {0, 0}},
        {"HH", "dudu", {0, 0, 0, 0}},
        {"", "du", {0, 0}},
        {"V", "du", {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.items);
        std::string text = ":S\r\n";
        for (const char *p = c.items; *p; ++p) text += *p == 'H' ? "<\"h\" HIDDEN=\"1\">" : "<\"v\">";
        ASSERT_EQ(Reload(text), 1);
        EXPECT_EQ(Menu_CurrPos(), 0);  // a hidden first item is still the first selection
        std::vector<int> got;
        for (const char *p = c.cmds; *p; ++p) {
            Menu_Cmd(*p == 'u' ? MENU_UP : MENU_DOWN);
            got.push_back(Menu_CurrPos());
        }
        EXPECT_EQ(got, c.curs);
    }
}

TEST_F(MenuTest, BarAndVarValuesAreClamped) {
    // 98 + 5 = 103 is cut to 100. A step checks the limit it moves towards: raising -5 in the
    // range 0 to 10 gives -4 and not 0. 2147483000 + 2147483647 does not fit in 32 bits and must
    // still end at the maximum. The most negative value is written as -2147483647 - 1 because its
    // digits alone do not fit an int.
    struct Case {
        const char *item;
        std::int32_t v;
        int cmd;
        std::int32_t want;
    } cases[] = {
        {"BAR=\"0 100 5\"", 98, MENU_INC, 100},
        {"BAR=\"0 100 5\"", 100, MENU_INC, 100},
        {"BAR=\"0 100 5\"", 2, MENU_DEC, 0},
        {"BAR=\"0 100 5\"", 50, MENU_DEC, 45},
        {"VAR=\"0 100 5\"", 98, MENU_INC, 100},
        {"VAR=\"0 100 5\"", 2, MENU_DEC, 0},
        {"VAR=\"0 10 1\"", 50, MENU_INC, 10},
        {"VAR=\"0 10 1\"", -5, MENU_INC, -4},
        {"BAR=\"0 2147483647 2147483647\"", 2147483000, MENU_INC, 2147483647},
        {"VAR=\"-2147483648 0 2147483647\"", -2147483643, MENU_DEC, -2147483647 - 1},
        {"VAR=\"5 5 1\"", 5, MENU_INC, 5},
        {"TYPE=\"BAR\"", 7, MENU_INC, 7},  // no numbers, nothing to step by
        {"TYPE=\"normal item\"", 7, MENU_INC, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_EQ(Reload(std::string(":S\r\n<NAME=\"v\" VREF=\"$volume\" ") + c.item + ">"), 1);
        // Set behind the menu's back, so a value outside the item's range is possible, as in the
        // rows that start at 50 and -5.
        g_vol = c.v;
        Menu_Cmd(c.cmd);
        EXPECT_EQ(g_vol, c.want);
    }
}

TEST_F(MenuTest, OnOffToggles) {
    ASSERT_EQ(Load(":S\r\n<NAME=\"s\" TYPE=\"ONOFF\" VREF=\"sound\">"), 1);
    // Any non-zero value counts as on: 5 goes to 0, not to 4 or 6. After that each command flips
    // the value between 0 and 1, whichever of the two it is.
    g_snd = 5;
    std::vector<std::int32_t> seen;
    for (int cmd : {2, 2, 3, 3}) {
        Menu_Cmd(cmd);
        seen.push_back(g_snd);
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 0, 1}));
}

TEST_F(MenuTest, MissingVariableStopsTheAdjustment) {
    // The three items differ in their variable: one that does not exist, one that does, and none.
    // The backquoted segment runs on an adjustment, but the first item's mark(5) must not run,
    // because the unknown variable ends the command before it gets there.
    ASSERT_EQ(Load(":S\r\n<NAME=\"a\" TYPE=\"ONOFF\" VREF=\"nosuch\" ACTION=\"`mark(5)\">"
                   "<NAME=\"b\" TYPE=\"ONOFF\" VREF=\"sound\" ACTION=\"`mark(6)\">"
                   "<NAME=\"c\" ACTION=\"mark(1)|`mark(2)\">"),
              1);
    Menu_Cmd(MENU_INC);
    Menu_Cmd(MENU_DEC);
    EXPECT_TRUE(g_marks.empty());
    Menu_Cmd(MENU_DOWN);
    Menu_Cmd(MENU_INC);
    EXPECT_EQ(g_snd, 1);
    // The variable changed and the adjust segment ran, once, for the one MENU_INC sent to this
    // item.
    EXPECT_EQ(g_marks, std::vector<int>{6});
    // Without a variable the adjust segments run; Enter runs the rest.
    g_marks.clear();
    Menu_Cmd(MENU_DOWN);
    Menu_Cmd(MENU_DEC);
    Menu_Cmd(MENU_ENTER);
    EXPECT_EQ(g_marks, (std::vector<int>{2, 1}));
}

TEST_F(MenuTest, ListSelectionRunsItsSegments) {
    // Item and entries all have an Enter part and a backquoted adjust part, with eight different
    // numbers, so the marks tell whose part ran and in which order.
    ASSERT_EQ(Load(":S\r\n<NAME=\"l\" ACTION=\"mark(7)|`mark(8)\" "
                   "LIST=\"'a','mark(1)|`mark(2)','b','mark(3)|`mark(4)','c','mark(5)|`mark(6)'\">"),
              1);
    MenuItem *it = Menu_FindItem(0, 0);
    ASSERT_EQ(it->last, 2);
    // The steps build on one another, starting from selection 0. MENU_DEC wraps it to 2, the last
    // entry. Adjusting runs the new entry's segment before the item's (6, 8), while Enter runs the
    // item's before the entry's (7, 5).
    struct Step {
        int cmd;
        int sel;
        std::vector<int> marks;
    } steps[] = {
        {MENU_DEC, 2, {6, 8}},  // entry's adjust segment, then the item's
        {MENU_ENTER, 2, {7, 5}},
        {MENU_INC, 0, {2, 8}},
        {MENU_INC, 1, {4, 8}},
        {MENU_DEC, 0, {2, 8}},
        {MENU_ENTER, 0, {7, 1}},
    };
    for (const Step &s : steps) {
        g_marks.clear();
        Menu_Cmd(s.cmd);
        EXPECT_EQ(it->sel, s.sel);
        EXPECT_EQ(g_marks, s.marks);
    }
    EXPECT_EQ(Menu_FindList(it, 2)->label, std::string("c"));
    // Valid indexes are 0 to last; one beyond, a negative one and a null item give null.
    EXPECT_EQ(Menu_FindList(it, 3), nullptr);
    EXPECT_EQ(Menu_FindList(it, -1), nullptr);
    EXPECT_EQ(Menu_FindList(nullptr, 0), nullptr);
}

TEST_F(MenuTest, ActionSegments) {
    // which selects the segments between bars: 0 those without a backquote, 1 those with one, 2
    // both kinds. Spaces before the backquote are skipped and empty segments ignored. The segment
    // with 1100 trailing spaces is too long: neither it nor mark(3) after it runs, though mark(1)
    // before it did.
    struct Case {
        std::string text;
        int which;
        std::vector<int> marks;
    } cases[] = {
        {"mark(1)|`mark(2)|mark(3)", 0, {1, 3}},
        {"mark(1)|`mark(2)|mark(3)", 1, {2}},
        {"mark(1)|`mark(2)|mark(3)", 2, {1, 2, 3}},
        {"   `mark(2)|  mark(3)", 1, {2}},
        {"   `mark(2)|  mark(3)", 0, {3}},
        {"mark(1)||mark(3)|", 0, {1, 3}},
        {"mark(1)|nosuch(4)|mark(3)", 0, {1, 3}},  // errors are not reported and stop nothing
        {"mark(1)|mark(2)" + std::string(1100, ' ') + "|mark(3)", 0, {1}},
        {"", 0, {}},
    };
    // A section without items is enough, since the texts go straight to Menu_Action.
    ASSERT_EQ(Load(":S\r\n"), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        g_marks.clear();
        Menu_Action(c.text.c_str(), c.which);
        EXPECT_EQ(g_marks, c.marks);
    }
    g_marks.clear();
    Menu_Action(nullptr, 0);
    EXPECT_TRUE(g_marks.empty());
}

TEST_F(MenuTest, SubmenusKeepTheirSelection) {
    ASSERT_EQ(Load(":Top\r\n<\"a\"><\"b\" ACTION=\":Sub\">\r\n:Sub\r\n<\"x\"><\"y\"><\"z\">\r\n"), 1);
    // Down selects "b" and Enter pushes section 1. There Up wraps from 0 to 2. Back and Enter then
    // return to the same places, 1 and 2, because the selection belongs to the section and not to
    // the stack entry.
    Menu_Cmd(MENU_DOWN);
    Menu_Cmd(MENU_ENTER);
    EXPECT_EQ(Menu_CurrS(), 1);
    EXPECT_EQ(Menu_CurrPos(), 0);
    Menu_Cmd(MENU_UP);
    EXPECT_EQ(Menu_CurrPos(), 2);
    Menu_Cmd(MENU_BACK);
    EXPECT_EQ(Menu_CurrS(), 0);
    EXPECT_EQ(Menu_CurrPos(), 1);
    Menu_Cmd(MENU_ENTER);
    EXPECT_EQ(Menu_CurrS(), 1);
    EXPECT_EQ(Menu_CurrPos(), 2);
    EXPECT_EQ(menu_streepos, 1);
}

TEST_F(MenuTest, SectionStackIsBounded) {
    // The item opens its own section, so each Enter tries to go one level deeper. The list entry's
    // mark(1) counts how often Enter ran to its end, including the times when the push was
    // refused.
    ASSERT_EQ(Load(":Deep\r\n<\"again\" ACTION=\":Deep\" LIST=\"'l','mark(1)'\">"), 1);
    for (int i = 0; i < 40; ++i) Menu_Cmd(MENU_ENTER);
    EXPECT_EQ(menu_streepos, MENU_STACK - 1);
    // A refused push still runs the rest of Enter.
    EXPECT_EQ(g_marks.size(), 40u);
    // Exactly as many as the levels pushed: one more MENU_BACK would be at the top and end the
    // test process.
    for (int i = 0; i < MENU_STACK - 1; ++i) Menu_Cmd(MENU_BACK);
    EXPECT_EQ(menu_streepos, 0);
    EXPECT_EQ(Menu_CurrS(), 0);
}

TEST_F(MenuTest, BackAtTheTopEndsTheProgram) {
    ASSERT_EQ(Load(":Top\r\n<\"a\">"), 1);
    EXPECT_EXIT(Menu_Cmd(MENU_BACK), ::testing::ExitedWithCode(0), "");
}

TEST_F(MenuTest, NoMenuLoaded) {
    plottest::ClearBuffer();
    // MENU_BACK is missing from this list because it ends the process even without a menu; the
    // last line tries it in a child.
    for (int cmd : {0, 1, 2, 3, 4, 6, -1}) Menu_Cmd(cmd);
    Menu_Draw();
    EXPECT_EQ(plottest::CountInRows(0, 200, 0), 320 * 200);
    // -1 tells "no menu" from section 0 and position 0, which are valid.
    EXPECT_EQ(Menu_CurrS(), -1);
    EXPECT_EQ(Menu_CurrPos(), -1);
    EXPECT_EQ(Menu_FindItem(0, 0), nullptr);
    EXPECT_EXIT(Menu_Cmd(MENU_BACK), ::testing::ExitedWithCode(0), "");
}

TEST_F(MenuTest, VidApplyCentresTheColumn) {
    ASSERT_EQ(Load(":A\r\n", 120), 1);
    Menu_VidApply();
    // (320 - 120) / 2 = 100, with the screen 320 wide.
    EXPECT_EQ(menu_x, 100);
}

// ---- drawing ----------------------------------------------------------------------------

class MenuDrawTest : public MenuTest {
public:
    void SetUp() override {
        MenuTest::SetUp();
        ref_.assign(320 * 200, 0);
        // refs_ does not own its pixels but points into ref_. Tests clear ref_ with an assign of
        // the same size, which keeps the storage in place; a resize to something larger would
        // leave refs_ pointing at freed memory.
        refs_ = Surface{320, 200, ref_.data()};
    }
    // Loads the text with width 200 (menu_x 60, right edge 260) and the colours set.
    void Prepare(const std::string &text, Pics p = Pics()) {
        ASSERT_EQ(Load(text, 200, 100, p), 1);
        // The column's position follows from the loaded width, so this comes after the load; a
        // draw before it would use the old menu_x.
        Menu_VidApply();
        ASSERT_EQ(menu_x, 60);
        // Four different colours, so text drawn in the wrong role differs from the reference.
        menu_fontcolor_std = 15;
        menu_fontcolor_h = 14;
        menu_fontcolor_hidden = 8;
        menu_fontcolor_alt = 7;
        plottest::ClearBuffer();
    }
    // Public, because the lambdas in ValueColumns call it through a MenuDrawTest pointer. The
    // reference text is drawn by the library's own routine, so these tests check place, colour and
    // wording but not the shapes of the letters.
    void Ref(int x, int y, int colour, const char *text) { Surf_Print8X8(x, y, colour, biosfont, &refs_, text); }
    // Writes without clipping, so the rectangle must lie inside 320 x 200.
    void RefFill(int x, int y, int w, int h, int colour) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) ref_[static_cast<std::size_t>(j * 320 + i)] = static_cast<std::uint8_t>(colour);
    }
    // The back buffer must equal the reference picture exactly.
    void ExpectPicture() {
        // Differences are counted and reported once with the first position, since a picture that
        // is off by one pixel would otherwise give thousands of failures.
        int diffs = 0, first = -1;
        for (int i = 0; i < 320 * 200; ++i)
            if (vid_buf.data[i] != ref_[static_cast<std::size_t>(i)]) {
                if (first < 0) first = i;
                ++diffs;
            }
        EXPECT_EQ(diffs, 0) << "first difference at x " << first % 320 << " y " << first / 320 << ": "
                            << int(vid_buf.data[first < 0 ? 0 : first]) << " vs "
                            << int(ref_[static_cast<std::size_t>(first < 0 ? 0 : first)]);
    }
    std::vector<std::uint8_t> ref_;
    Surface refs_;
};

TEST_F(MenuDrawTest, NamesColoursAndRows) {
    Prepare(":S\r\n<\"First\"><\"Greyed\" HIDDEN=\"1\"><\"Third\"><VREF=\"count\" VAR=\"0 9 1\">");
    Menu_Cmd(MENU_DOWN);  // passes over the greyed item
    ASSERT_EQ(Menu_CurrPos(), 2);
    g_cnt = 3;
    Menu_Draw();
    // Four rows of 8 pixels centred on row 100; the nameless item shows only its value.
    Ref(60, 84, 15, "First");
    Ref(60, 92, 8, "Greyed");
    Ref(60, 100, 14, "Third");
    // A number is right-aligned in six cells of 8 pixels that end at the right edge: 260 - 48 =
    // 212.
    Ref(212, 108, 15, "     3");
    ExpectPicture();
}

TEST_F(MenuDrawTest, ValueColumns) {
    // Values end at x 260: "on" takes 16 pixels and starts at 244, "off" takes 24 and starts at
    // 236. A number too wide for its six cells still starts at 212 and runs past the edge. The
    // value keeps colour 15 although its item is selected and has its name in 14. The expectations
    // are lambdas without captures so that they fit a plain function pointer; the fixture is
    // passed in as t.
    struct Case {
        const char *what;
        std::string item;
        std::int32_t v;
        Pics pics;
        // Expected picture besides the selected name at (60, 96).
        void (*expect)(MenuDrawTest *t);
    } cases[] = {
        {"VAR right-aligned in six cells", "VREF=\"count\" VAR=\"0 100 1\"", 42, Pics(),
         [](MenuDrawTest *t) { t->Ref(212, 96, 15, "    42"); }},
        {"VAR wider than six cells", "VREF=\"count\" VAR=\"-9999999 0 1\"", -1234567, Pics(),
         [](MenuDrawTest *t) { t->Ref(212, 96, 15, "-1234567"); }},
        {"LIST label in angle brackets", "LIST=\"'slow','','fast',''\"", 0, Pics(),
         [](MenuDrawTest *t) { t->Ref(260 - 6 * 8, 96, 15, "<slow>"); }},
        {"LIST with a variable shows nothing", "VREF=\"count\" LIST=\"'slow',''\"", 0, Pics(),
         [](MenuDrawTest *) {}},
        {"missing variable shows nothing", "VREF=\"nosuch\" VAR=\"0 100 1\"", 0, Pics(), [](MenuDrawTest *) {}},
        {"ONOFF on picture", "VREF=\"count\" TYPE=\"ONOFF\"", 3, Pics(),
         [](MenuDrawTest *t) { t->RefFill(244, 96, 16, 8, 2); }},
        {"ONOFF off picture", "VREF=\"count\" TYPE=\"ONOFF\"", 0, Pics(),
         [](MenuDrawTest *t) { t->RefFill(244, 96, 16, 8, 4); }},
        {"ONOFF on text", "VREF=\"count\" TYPE=\"ONOFF\"", 1, Pics{true, true, false, false},
         [](MenuDrawTest *t) { t->Ref(244, 96, 15, "on"); }},
        {"ONOFF off text", "VREF=\"count\" TYPE=\"ONOFF\"", 0, Pics{true, true, true, false},
         [](MenuDrawTest *t) { t->Ref(236, 96, 15, "off"); }},
        {"NORMAL ITEM with a variable", "VREF=\"count\"", 5, Pics(), [](MenuDrawTest *) {}},
        {"BAR at the middle", "VREF=\"count\" BAR=\"0 100 5\"", 50, Pics(),
         [](MenuDrawTest *t) {
             // Track 108 wide from 260 - 100 - 8, three rows centred on the row's middle.
             for (int y = 99; y < 102; ++y) {
                 // The left cap covers 152 to 155 in colours 10 to 13, the middle 156 to 255, and
                 // the mirrored right cap 256 to 259. The knob's offset is the free travel times
                 // the value's share of the range: (100 - 10) * 50 / 100 = 45.
                 for (int i = 0; i < 4; ++i) t->RefFill(152 + i, y, 1, 1, 10 + i);
                 t->RefFill(156, y, 100, 1, 14);
                 for (int i = 0; i < 4; ++i) t->RefFill(256 + i, y, 1, 1, 13 - i);
             }
             // Knob 10 wide, 45 right of the middle part's start.
             t->RefFill(156 + 45, 98, 10, 4, 9);
         }},
        {"BAR without a range puts the knob at the start", "VREF=\"count\" BAR=\"7 7 1\"", 7, Pics(),
         [](MenuDrawTest *t) {
             // The same track as above. With both limits at 7 the range is zero and no share can
             // be computed, so the knob sits at offset 0, x 156.
             for (int y = 99; y < 102; ++y) {
                 for (int i = 0; i < 4; ++i) t->RefFill(152 + i, y, 1, 1, 10 + i);
                 t->RefFill(156, y, 100, 1, 14);
                 for (int i = 0; i < 4; ++i) t->RefFill(256 + i, y, 1, 1, 13 - i);
             }
             t->RefFill(156, 98, 10, 4, 9);
         }},
        {"BAR without pictures", "VREF=\"count\" BAR=\"0 100 5\"", 50, Pics{false, true, true, true},
         [](MenuDrawTest *) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetMenu();
        // The reference must start empty like the buffer that Prepare clears, or the previous
        // row's picture would count as a difference.
        ref_.assign(320 * 200, 0);
        Prepare(":S\r\n<NAME=\"Item\" " + c.item + ">", c.pics);
        g_cnt = c.v;
        Menu_Draw();
        // The name is common to all rows, in the selected colour, since the single item is the
        // selection. The row's own expectation then adds its value on top.
        Ref(60, 96, 14, "Item");
        c.expect(this);
        ExpectPicture();
    }
}

TEST_F(MenuDrawTest, ExtremeWidthsAndValuesStayInsideTheBuffer) {
    // Positions that overflow an int land far off the buffer instead of wrapping onto it.
    struct Case {
        // Both ends of the int range: the text column, the right edge and the slider are computed
        // from this width, so each of those sums can overflow.
        int width;
        const char *item;
        std::int32_t v;
    } cases[] = {
        {2147483647, "BAR=\"0 1 1\"", 2147483647},
        {-2147483647 - 1, "BAR=\"0 1 1\"", -2147483647 - 1},
        {2147483647, "VAR=\"0 1 1\"", 5},
        {2147483647, "LIST=\"'label',''\"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        ResetMenu();
        ASSERT_EQ(Load(std::string(":S\r\n<VREF=\"count\" ") + c.item + ">", c.width), 1);
        Menu_VidApply();
        // Neither text colour is 0, so a single stray text pixel would lower the count of zeros
        // checked below.
        menu_fontcolor_std = menu_fontcolor_h = 15;
        g_cnt = c.v;
        plottest::ClearBuffer();
        Menu_Draw();
        EXPECT_EQ(plottest::CountInRows(0, 200, 0), 320 * 200);
    }
    // A knob offset too large for an int (the conversion gives its out-of-range value) is
    // drawn nowhere, and the track still is.
    ResetMenu();
    ASSERT_EQ(Load(":S\r\n<VREF=\"count\" BAR=\"0 1 1\">", 200), 1);
    Menu_VidApply();
    // With a range of 0 to 1 the offset comes to 90 * 2147483647, far more than an int can hold.
    g_cnt = 2147483647;
    plottest::ClearBuffer();
    Menu_Draw();
    // 9 is the knob's colour and 14 that of the track's middle part, so the two counts separate
    // the pictures.
    EXPECT_EQ(plottest::CountInRows(0, 200, 9), 0);
    EXPECT_GT(plottest::CountInRows(0, 200, 14), 0);  // the track is still drawn
}

TEST_F(MenuDrawTest, HelpTextAtTheBottom) {
    Prepare(":S\r\n<\"One\" ALT=\"first help text that wraps over two lines\"><\"Two\">");
    // The lines are taken from the loaded item, so this test is about where they are drawn and
    // leaves the wrapping to AltWrapping. Two lines of 8 pixels that end at row 200 start at 184
    // and 192.
    const std::vector<std::string> lines = AltLines(Menu_FindItem(0, 0));
    ASSERT_EQ(lines.size(), 2u);
    Menu_Draw();
    Ref(60, 92, 14, "One");
    Ref(60, 100, 15, "Two");
    Ref(60, 184, 7, lines[0].c_str());
    Ref(60, 192, 7, lines[1].c_str());
    ExpectPicture();
    // The second item has no help: none is drawn.
    Menu_Cmd(MENU_DOWN);
    // Buffer and reference are both cleared, because drawing adds to what is there: the old help
    // text would otherwise remain.
    plottest::ClearBuffer();
    ref_.assign(320 * 200, 0);
    Menu_Draw();
    Ref(60, 92, 15, "One");
    Ref(60, 100, 14, "Two");
    ExpectPicture();
}

// ---- a real description from an arcmake archive, through the keyboard ----------------------

class MenuArchiveTest : public MenuTest {
protected:
    // Runs the base SetUp first for the variables and mark(), then replaces the archive made in
    // memory by one written by arcmake. The track is 60 long here, not 100.
    void SetUp() override {
        MenuTest::SetUp();
        ASSERT_EQ(CF_Load(&cf, MENU_ARCHIVE), 1) << MENU_ARCHIVE;
        ASSERT_EQ(Menu_Load(&cf, "menu.txt", 200, "cap.bmp", "knob.bmp", 60, "on.bmp", "off.bmp"), 1);
        Menu_VidApply();
        menu_fontcolor_std = 15;
        menu_fontcolor_h = 14;
        menu_fontcolor_hidden = 8;
        menu_fontcolor_alt = 7;
        // Interrupts have to be enabled for the keyboard's to be taken; otherwise the scan codes
        // would stay queued and Deliver would report them.
        Plat_Sti();
    }
    // A press and release through the keyboard controller, with the menu's sweep between.
    static void Press(std::vector<std::uint8_t> make) {
        for (std::uint8_t b : make) vpc::QueueScan(b);
        Deliver();
        Menu_GetKeyEvents();
        // A release is the same code with bit 7 set, while the E0 prefix is repeated unchanged:
        // Down is pressed as E0 50 and released as E0 D0.
        for (std::uint8_t b : make) vpc::QueueScan(b == 0xE0 ? b : static_cast<std::uint8_t>(b | 0x80));
        Deliver();
    }
    static void Deliver() {
        // At most 16 rounds, so bytes that are not taken lead to the failure below and not to an
        // endless loop.
        for (int i = 0; i < 16 && vpc::PendingScans() > 0; ++i) vpc::DeliverInterrupts();
        ASSERT_EQ(vpc::PendingScans(), 0u);
    }
    int Pixel(int x, int y) { return vid_buf.data[y * vid_buf.w + x]; }
};

// Arrows and page keys carry the E0 prefix of the grey keys; Enter and Esc are single bytes.
const std::vector<std::uint8_t> kUp = {0xE0, 0x48}, kDown = {0xE0, 0x50}, kLeft = {0xE0, 0x4B},
                                 kRight = {0xE0, 0x4D}, kEnter = {0x1C}, kEsc = {0x01}, kPgUp = {0xE0, 0x49},
                                 kPgDn = {0xE0, 0x51};

TEST_F(MenuArchiveTest, BuildsTheDescription) {
    ASSERT_EQ(menu_nsections, 2);
    EXPECT_STREQ(menu_stab[0].name, "Main");
    EXPECT_STREQ(menu_stab[1].name, "Options");
    // The hidden item "Locked" is counted too: hiding affects selection and colour, not the
    // numbering.
    EXPECT_EQ(menu_stab[0].count, 7);
    EXPECT_EQ(menu_stab[1].count, 2);
    EXPECT_EQ(Describe(Menu_FindItem(0, 0)), "name=Start type=0 hid=0 act=mark(1)|`mark(2) sub=- vref=- par=- list=-");
    EXPECT_EQ(Describe(Menu_FindItem(0, 1)), "name=Volume type=1 hid=0 act=- sub=- vref=volume par=0,100,5 list=-");
    EXPECT_EQ(Describe(Menu_FindItem(0, 2)), "name=Count type=3 hid=0 act=- sub=- vref=count par=-10,10,1 list=-");
    EXPECT_EQ(Describe(Menu_FindItem(0, 3)), "name=Sound type=2 hid=0 act=- sub=- vref=sound par=- list=-");
    EXPECT_EQ(Describe(Menu_FindItem(0, 4)), "name=Locked type=0 hid=1 act=- sub=- vref=- par=- list=-");
    EXPECT_EQ(Describe(Menu_FindItem(0, 5)),
              "name=Speed type=4 hid=0 act=- sub=- vref=- par=- list=slow:mark(10)|`mark(11),fast:mark(20)|`mark(21) last=1");
    EXPECT_EQ(Describe(Menu_FindItem(0, 6)), "name=Options type=0 hid=0 act=- sub=1 vref=- par=- list=-");
    EXPECT_EQ(Describe(Menu_FindItem(1, 0)), "name=Back to top type=0 hid=0 act=mark(99) sub=- vref=- par=- list=-");
    EXPECT_EQ(AltLines(Menu_FindItem(0, 0)),
              (std::vector<std::string>{"Starts the plot.  Press ", "Enter to run it, or Esc ", "to leave the program."}));
    ASSERT_NE(menu_barsurf, nullptr);
    // 60 for the middle plus 8 for the two caps, the same arithmetic as in TrackFromTheCap.
    EXPECT_EQ(menu_barsurf->w, 68);
    EXPECT_EQ(menu_barsurf->h, 7);
    EXPECT_NE(menu_ons, nullptr);
    EXPECT_NE(menu_offs, nullptr);
}

TEST_F(MenuArchiveTest, DrawsIntoTheBackBuffer) {
    // Halfway along the slider and the switch on, so both pictures have a position or state that
    // differs from the zeros SetUp leaves.
    g_vol = 50;
    g_snd = 1;
    plottest::ClearBuffer();
    Menu_Draw();
    // Seven rows from y 72; the column is 60..260.
    EXPECT_GT(plottest::CountInRows(72, 80, 14), 0);    // "Start", selected
    // The selected name is drawn in 14 alone; any 15 here would mean that it was drawn in the
    // normal colour as well.
    EXPECT_EQ(plottest::CountInRows(72, 80, 15), 0);
    EXPECT_GT(plottest::CountInRows(104, 112, 8), 0);   // "Locked", greyed
    EXPECT_GT(plottest::CountInRows(176, 200, 7), 0);   // help text, three lines at the bottom
    EXPECT_EQ(plottest::CountInRows(0, 176, 7), 0);
    // The slider of "Volume" (row 80..88): track from 260 - 60 - 8, knob at 27 of 54.
    EXPECT_EQ(Pixel(192, 81), 10);
    EXPECT_EQ(Pixel(196, 81), 14);
    EXPECT_EQ(Pixel(259, 81), 10);
    // The track's middle starts at 192 + 4 = 196, so the knob's first column is 196 + 27 = 223. It
    // covers 223 to 228, and its outer columns let the track's 14 show through.
    EXPECT_EQ(Pixel(223, 81), 14);  // the knob's transparent column
    EXPECT_EQ(Pixel(224, 81), 9);
    EXPECT_EQ(Pixel(227, 81), 9);
    EXPECT_EQ(Pixel(228, 81), 14);
    // "Sound" on: the on picture at the right edge of row 96..104.
    EXPECT_EQ(Pixel(244, 96), 2);
    // The opposite corner of the 16 x 8 picture; with the pixel just left of it still 0, both its
    // place and its width are fixed.
    EXPECT_EQ(Pixel(259, 103), 2);
    EXPECT_EQ(Pixel(243, 96), 0);
}

TEST_F(MenuArchiveTest, DrivenThroughTheKeyboard) {
    g_vol = 50;
    g_cnt = 0;
    g_snd = 1;
    // What the whole state must be after each key. The steps form one session and depend on their
    // order: the -1 in cnt comes from an early step and is undone later by "Right on Detail" in
    // the submenu, which shows that items in different sections can share a variable.
    struct Step {
        const char *what;
        std::vector<std::uint8_t> key;
        int section, pos;
        std::int32_t vol, cnt, snd;
        std::vector<int> marks;
    } steps[] = {
        {"Down to Volume", kDown, 0, 1, 50, 0, 1, {}},
        {"Right steps up", kRight, 0, 1, 55, 0, 1, {}},
        {"PgUp steps up", kPgUp, 0, 1, 60, 0, 1, {}},
        {"Left steps down", kLeft, 0, 1, 55, 0, 1, {}},
        {"PgDn steps down", kPgDn, 0, 1, 50, 0, 1, {}},
        {"Down to Count", kDown, 0, 2, 50, 0, 1, {}},
        {"Left on a VAR", kLeft, 0, 2, 50, -1, 1, {}},
        {"Down to Sound", kDown, 0, 3, 50, -1, 1, {}},
        {"Right toggles", kRight, 0, 3, 50, -1, 0, {}},
        {"Down passes over Locked", kDown, 0, 5, 50, -1, 0, {}},
        {"Left wraps the list", kLeft, 0, 5, 50, -1, 0, {21}},
        {"Enter runs the choice", kEnter, 0, 5, 50, -1, 0, {20}},
        {"Down to Options", kDown, 0, 6, 50, -1, 0, {}},
        {"Enter opens the submenu", kEnter, 1, 0, 50, -1, 0, {}},
        {"Up wraps", kUp, 1, 1, 50, -1, 0, {}},
        {"Right on Detail", kRight, 1, 1, 50, 0, 0, {}},
        {"Esc goes back", kEsc, 0, 6, 50, 0, 0, {}},
        {"Enter keeps the submenu's place", kEnter, 1, 1, 50, 0, 0, {}},
        {"Up to Back to top", kUp, 1, 0, 50, 0, 0, {}},
        {"Enter runs it", kEnter, 1, 0, 50, 0, 0, {99}},
        {"Esc again", kEsc, 0, 6, 50, 0, 0, {}},
        {"Down wraps to Start", kDown, 0, 0, 50, 0, 0, {}},
        {"Enter runs Start's enter segment", kEnter, 0, 0, 50, 0, 0, {1}},
        {"Right runs its adjust segment", kRight, 0, 0, 50, 0, 0, {2}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // marks lists what this key alone caused, so the calls of earlier steps must go.
        g_marks.clear();
        Press(s.key);
        EXPECT_EQ(Menu_CurrS(), s.section);
        EXPECT_EQ(Menu_CurrPos(), s.pos);
        EXPECT_EQ(g_vol, s.vol);
        EXPECT_EQ(g_cnt, s.cnt);
        EXPECT_EQ(g_snd, s.snd);
        EXPECT_EQ(g_marks, s.marks);
    }
    // From "Start" at 0, two presses of Up wrap to 6 and move to 5. The third passes over the
    // hidden item 4 and lands on 3, the same skip as on the way down.
    for (int i = 0; i < 2; ++i) Press(kUp);
    EXPECT_EQ(Menu_CurrPos(), 5);
    Press(kUp);
    EXPECT_EQ(Menu_CurrPos(), 3);

    // The console key and F12 belong to the console and the screenshot.
    const int open = con_ison;
    Press({0x29});
    EXPECT_EQ(con_ison, 1 - open);
    vid_prtscr = 0;
    Press({0x58});
    EXPECT_EQ(vid_prtscr, 1);
    EXPECT_EQ(con_ison, open);
}

TEST_F(MenuArchiveTest, EscAtTheTopEndsTheProgram) {
    // Enter on an item without an action must not open a level, or Esc would go back one step
    // instead of ending the program.
    Press(kDown);
    Press(kEnter);  // nothing: Volume has no action
    ASSERT_EQ(Menu_CurrS(), 0);
    // The whole key press runs in the child process; the exit comes from the sweep inside Press,
    // before the release is queued.
    EXPECT_EXIT(Press(kEsc), ::testing::ExitedWithCode(0), "");
}

}  // namespace
