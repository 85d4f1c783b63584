// The settings file: the value codec, the file's encoding, the fresh default files of both programs,
// a file of the Windows build with keys we do not know, the first-use and failure flows, placement and
// the snapshot that Cancel restores.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include "options/optionsform.h"
#include "options/settingsfile.h"
#include "tests/support/sandbox.h"

namespace {

using testsupport::ReadWholeFile;
using testsupport::SandBoxDir;
using Lines = std::vector<std::string>;
using namespace std::string_literals;

const NyOptionRow &RowNamed(const std::string &entry) {
    for (const NyOptionRow &row : OptionTable())
        if (row.entry == entry)
            return row;
    ADD_FAILURE() << "no row " << entry;
    static const NyOptionRow none;
    return none;
}

std::string Replaced(std::string text, const std::string &from, const std::string &to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

std::string Fixture(const std::string &name) {
    return ReadWholeFile(std::string(SETTINGS_DATA_DIR) + "/" + name);
}

// ---- the value codec ----

struct DecodeCase {
    const char *name;
    const char *entry;
    const char *text;
    bool ok;
    int number = 0;
    const char *string = "";
    Lines lines = {};
};

const DecodeCase kDecodes[] = {
    {"bool True", "CheckBoxExitOnEscape.Checked", "True", true, 1},
    {"bool lower false", "CheckBoxExitOnEscape.Checked", "false", true, 0},
    {"bool one", "CheckBoxExitOnEscape.Checked", "1", true, 1},
    {"bool minus one", "CheckBoxExitOnEscape.Checked", "-1", true, 1},
    {"bool zero", "CheckBoxExitOnEscape.Checked", "0", true, 0},
    {"bool yes", "acCheckGroupBoxFont1.Checked", "YES", true, 1},
    {"bool off", "acCheckGroupBoxFont1.Checked", "off", true, 0},
    {"bool junk", "CheckBoxExitOnEscape.Checked", "maybe", false},
    {"bool empty", "CheckBoxExitOnEscape.Checked", "", false},
    {"bool beyond 64 bits", "CheckBoxExitOnEscape.Checked", "99999999999999999999", false},
    {"number", "acNumberEditImageItemsMax.Value", "99", true, 99},
    {"number blanks", "acNumberEditImageItemsMax.Value", " 7 ", true, 7},
    {"number decimal cut", "acNumberEditImageItemsMax.Value", "99.9", true, 99},
    {"number below minimum", "acNumberEditImageItemsMax.Value", "-5", true, 0},
    {"number above maximum", "acNumberEditImageItemsMax.Value", "100000", true, 9999},
    {"number huge", "acNumberEditImageItemsMax.Value", "99999999999999999999999", true, 9999},
    {"number hexadecimal beyond 64 bits", "acNumberEditImageItemsMax.Value", "$FFFFFFFFFFFFFFFFF", false},
    {"number junk", "acNumberEditImageItemsMax.Value", "x", false},
    {"split rows zero", "NumberEditSplitRows.Value", "0", true, 1},
    {"split columns negative", "NumberEditSplitColumns.Value", "-3", true, 1},
    {"index", "ComboBoxCropSizing.ItemIndex", "2", true, 2},
    {"index none", "ComboBoxCropSizing.ItemIndex", "-1", false},
    {"index past items", "ComboBoxCropSizing.ItemIndex", "12", false},
    {"radio index past items", "RadioGroupShowQuote.ItemIndex", "7", false},
    {"text raw", "EditBookDir.Text", "\\Books", true, 0, "\\Books"},
    {"text quoted blanks", "EditBookDir.Text", "\" a b \"", true, 0, " a b "},
    {"text inner quote kept", "EditBookDir.Text", "a\"b", true, 0, "a\"b"},
    {"text one quote", "EditBookDir.Text", "\"", true, 0, "\""},
    {"memo empty", "MemoCustomTexts.Lines", "", true, 0, "", {}},
    {"memo one empty line", "MemoCustomTexts.Lines", "\"\"", true, 0, "", {""}},
    {"memo quoted", "MemoCustomTexts.Lines", "\"a\",\"b \"\"c\"\"\",\"\"", true, 0, "", {"a", "b \"c\"", ""}},
    {"memo comma inside", "MemoCustomTexts.Lines", "\"x, y\",\" lead\"", true, 0, "", {"x, y", " lead"}},
    {"memo unquoted", "MemoCustomTexts.Lines", "a, /home/me/My Pics", true, 0, "", {"a", "/home/me/My Pics"}},
    {"memo backslash n", "MemoCustomTexts.Lines", "\"%A\\n%l\"", true, 0, "", {"%A\\n%l"}},
    {"color name", "LabelFont1.Font.Color", "clWhite", true, 0xFFFFFF},
    {"color name any case", "LabelFont1.Font.Color", "CLRED", true, 0xFF0000},
    {"color dollar hex", "LabelFont1.Font.Color", "$000000FF", true, 0xFF0000},
    {"color 0x hex", "LabelFont1.Font.Color", "0xFF0000", true, 0x0000FF},
    {"color decimal", "LabelFont1.Font.Color", "32768", true, 0x008000},
    {"color system", "LabelFont1.Font.Color", "-16777208", false},
    {"color junk", "LabelFont1.Font.Color", "clNoSuch", false},
    {"charset name", "LabelFont1.Font.Charset", "RUSSIAN_CHARSET", true, 204},
    {"charset number", "LabelFont1.Font.Charset", "1", true, 1},
    {"charset out of range", "LabelFont1.Font.Charset", "256", false},
    {"style set", "LabelFont1.Font.Style", "[fsBold, fsItalic]", true, fsBold | fsItalic},
    {"style empty", "LabelFont1.Font.Style", "[]", true, 0},
    {"style no brackets any case", "LabelFont1.Font.Style", "fsstrikeout", true, fsStrikeOut},
    {"style mask", "LabelFont1.Font.Style", "3", true, fsBold | fsItalic},
    {"style unknown name", "LabelFont1.Font.Style", "[fsBlink]", false},
    {"pitch name", "LabelFont1.Font.Pitch", "fpFixed", true, fpFixed},
    {"pitch number", "LabelFont1.Font.Pitch", "1", true, fpVariable},
    {"pitch out of range", "LabelFont1.Font.Pitch", "3", false},
    {"height", "LabelFont1.Font.Height", "-160", true, -160},
    {"size junk", "LabelFont1.Font.Size", "big", false},
    {"font name quoted", "LabelFont1.Font.Name", "\" Arial\"", true, 0, " Arial"},
    {"no control", "acNumberEditQuoteItemsMax.Value", "5", false},
};

class SettingsDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(SettingsDecode, ReadsLeniently) {
    const DecodeCase &c = GetParam();
    NyOptionValue value;
    value.number = 12345;
    const NyOptionRow &row = RowNamed(c.entry);
    ASSERT_EQ(DecodeOptionValue(row, c.text, value), c.ok);
    if (!c.ok) {
        EXPECT_EQ(value.number, 12345) << "a rejected value leaves the target alone";
        return;
    }
    EXPECT_EQ(value.number, c.number);
    EXPECT_EQ(value.text, c.string);
    EXPECT_EQ(value.lines, c.lines);
}

std::string CaseName(const char *name) {
    std::string n = name;
    for (char &ch : n)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsDecode, testing::ValuesIn(kDecodes),
                         [](const auto &info) { return CaseName(info.param.name); });

struct EncodeCase {
    const char *name;
    const char *entry;
    NyOptionValue value;
    const char *text;
};

NyOptionValue Num(int n) {
    NyOptionValue v;
    v.number = n;
    return v;
}
NyOptionValue Str(const char *s) {
    NyOptionValue v;
    v.text = s;
    return v;
}
NyOptionValue List(Lines lines) {
    NyOptionValue v;
    v.lines = std::move(lines);
    return v;
}

const EncodeCase kEncodes[] = {
    {"check on", "CheckBoxExitOnEscape.Checked", Num(1), "True"},
    {"check off", "acCheckGroupBoxFont4.Checked", Num(0), "False"},
    {"number", "acNumberEditImageItemsMax.Value", Num(99), "99"},
    {"index", "ComboBoxCropSizing.ItemIndex", Num(7), "7"},
    {"text", "EditBookDir.Text", Str("\\Books"), "\\Books"},
    {"text blank at end", "EditBookDir.Text", Str("a "), "\"a \""},
    {"text in quotes", "EditBookDir.Text", Str("\"q\""), "\"\"q\"\""},
    {"memo none", "MemoCustomTexts.Lines", List({}), ""},
    {"memo one empty", "MemoCustomTexts.Lines", List({""}), "\"\""},
    {"memo quotes doubled", "MemoCustomTexts.Lines", List({"a", "b \"c\"", "x,y"}),
     "\"a\",\"b \"\"c\"\"\",\"x,y\""},
    {"color named", "LabelFont1.Font.Color", Num(0x008000), "clGreen"},
    {"color other", "LabelFont1.Font.Color", Num(0x123456), "$00563412"},
    {"charset named", "LabelFont1.Font.Charset", Num(1), "DEFAULT_CHARSET"},
    {"charset other", "LabelFont1.Font.Charset", Num(5), "5"},
    {"style", "LabelFont1.Font.Style", Num(fsStrikeOut | fsBold | fsItalic), "[fsBold,fsItalic,fsStrikeOut]"},
    {"style none", "LabelFont1.Font.Style", Num(0), "[]"},
    {"pitch", "LabelFont1.Font.Pitch", Num(fpDefault), "fpDefault"},
    {"height", "LabelFont1.Font.Height", Num(-149), "-149"},
};

class SettingsEncode : public testing::TestWithParam<EncodeCase> {};

TEST_P(SettingsEncode, WritesPropertyTextAndReadsItBack) {
    const EncodeCase &c = GetParam();
    const NyOptionRow &row = RowNamed(c.entry);
    const std::string text = EncodeOptionValue(row, c.value);
    EXPECT_EQ(text, c.text);
    NyOptionValue back;
    ASSERT_TRUE(DecodeOptionValue(row, text, back));
    EXPECT_EQ(back, c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsEncode, testing::ValuesIn(kEncodes),
                         [](const auto &info) { return CaseName(info.param.name); });

TEST(SettingsPlacement, ReadsFourOrFiveNumbers) {
    NyPlacement p;
    ASSERT_TRUE(DecodePlacement("10,-20,300,200", p));
    EXPECT_EQ(EncodePlacement(p, false), "10,-20,300,200");
    ASSERT_TRUE(DecodePlacement("1,2,3,4,2", p));
    EXPECT_EQ(p.state, 2);
    EXPECT_EQ(EncodePlacement(p, true), "1,2,3,4,2");
    for (const char *bad : {"", "1,2,3", "1,2,0,5", "1,2,3,4,5,6", "a,b,c,d", "1,2,3,-4"})
        EXPECT_FALSE(DecodePlacement(bad, p)) << bad;
}

// A placement typed by hand with blanks around the numbers is read like the written form.
TEST(SettingsPlacement, BlanksAroundTheNumbersAreRead) {
    NyPlacement p;
    ASSERT_TRUE(DecodePlacement("0, 0, 800, 600", p));
    EXPECT_EQ(EncodePlacement(p, false), "0,0,800,600");
    ASSERT_TRUE(DecodePlacement(" 10 ,\t-20 , 300,200 , 2 ", p));
    EXPECT_EQ(EncodePlacement(p, true), "10,-20,300,200,2");
}

// ---- encoding ----

TEST(SettingsText, Windows1252WhenEveryCharacterFitsElseUtf8WithMark) {
    std::string text;
    // é, en dash and an undefined byte of the code page all come back as the same bytes.
    ASSERT_TRUE(DecodeSettingsText("a=\xE9t\x96\x81", text));
    EXPECT_EQ(text, "a=\xC3\xA9t\xE2\x80\x93\xC2\x81");
    EXPECT_EQ(EncodeSettingsText(text), "a=\xE9t\x96\x81");
    // A mark means UTF-8; so does valid UTF-8 without one.
    ASSERT_TRUE(DecodeSettingsText("\xEF\xBB\xBF"
                                   "a=\xC3\xA9",
                                   text));
    EXPECT_EQ(text, "a=\xC3\xA9");
    ASSERT_TRUE(DecodeSettingsText("a=\xC3\xA9", text));
    EXPECT_EQ(text, "a=\xC3\xA9");
    // A character outside the code page: the whole file is UTF-8 with a mark.
    EXPECT_EQ(EncodeSettingsText("a=\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5"), "\xEF\xBB\xBF"
                                                                        "a=\xC3\xA9\xE2\x82\xAC\xE6\x97\xA5");
    EXPECT_EQ(EncodeSettingsText("a=\xE2\x82\xAC"), "a=\x80");
    EXPECT_FALSE(DecodeSettingsText(std::string("a=\0b", 4), text));
}

// Each encoding is recognised from the file's bytes and written back as it was.
struct EncodingCase {
    const char *name;
    std::string bytes;
    NySettingsEncoding encoding;
};

const EncodingCase kEncodings[] = {
    {"ascii is windows 1252", "a=b\r\n", NySettingsEncoding::Windows1252},
    {"windows 1252", "a=M\xFCller \x80\r\n", NySettingsEncoding::Windows1252},
    {"utf8 without mark", "a=M\xC3\xBCller \xE2\x82\xAC\n", NySettingsEncoding::Utf8},
    {"utf8 with mark",
     "\xEF\xBB\xBF"
     "a=M\xC3\xBCller\r\n",
     NySettingsEncoding::Utf8WithMark},
    {"ascii with mark",
     "\xEF\xBB\xBF"
     "a=b\r\n",
     NySettingsEncoding::Utf8WithMark},
};

void PrintTo(const EncodingCase &c, std::ostream *os) {
    *os << c.name;
}

class SettingsEncoding : public testing::TestWithParam<EncodingCase> {};

TEST_P(SettingsEncoding, IsRecognisedAndKept) {
    std::string text;
    NySettingsEncoding encoding{};
    ASSERT_TRUE(DecodeSettingsText(GetParam().bytes, text, &encoding));
    EXPECT_EQ(encoding, GetParam().encoding);
    NySettingsEncoding written{};
    EXPECT_EQ(EncodeSettingsText(text, encoding, &written), GetParam().bytes);
    EXPECT_EQ(written, encoding);
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsEncoding, testing::ValuesIn(kEncodings),
                         [](const auto &info) { return CaseName(info.param.name); });

TEST(SettingsText, Utf8StaysUtf8EvenWhereWindows1252WouldDo) {
    NySettingsEncoding written{};
    EXPECT_EQ(EncodeSettingsText("a=\xC3\xA9", NySettingsEncoding::Utf8, &written), "a=\xC3\xA9");
    EXPECT_EQ(written, NySettingsEncoding::Utf8);
    EXPECT_EQ(EncodeSettingsText("a=\xE6\x97\xA5", NySettingsEncoding::Windows1252, &written),
              "\xEF\xBB\xBF"
              "a=\xE6\x97\xA5");
    EXPECT_EQ(written, NySettingsEncoding::Utf8WithMark) << "a character beyond Windows-1252";
}

// ---- loading and saving ----

// A quiet root: the tests run as root on the build machines, which may write to any folder, so the
// read-only cases take on an ordinary user's file-system identity for their duration.
class AsOrdinaryUser {
  public:
    AsOrdinaryUser() {
        if (::geteuid() == 0)
            ::setfsuid(65534);
    }
    ~AsOrdinaryUser() {
        if (::geteuid() == 0)
            ::setfsuid(0);
    }
};

class SettingsFileTest : public testing::Test {
  protected:
    std::string Path() const { return box / "Tindrel.ini"; }

    NySettingsFile &Make(TOptionsForm &form, bool windowed = false, QWidget *main = nullptr) {
        file = std::make_unique<NySettingsFile>(form, Path());
        file->SetHost({main, windowed, [this](const std::string &text) { errors.push_back(text); }});
        return *file;
    }

    SandBoxDir box;
    std::unique_ptr<NySettingsFile> file;
    std::vector<std::string> errors;
};

// The options dialog's own placement varies with the platform; the fixtures hold a placeholder.
std::string MaskPlacement(std::string text) {
    size_t at = 0;
    while ((at = text.find("FormPlacement=", at)) != std::string::npos) {
        at += 14;
        text.replace(at, text.find("\r\n", at) - at, "<placement>");
    }
    return text;
}

struct GoldenCase {
    NyProduct product;
    const char *fixture;
};

class SettingsGolden : public SettingsFileTest, public testing::WithParamInterface<GoldenCase> {};

TEST_P(SettingsGolden, FirstUseWritesTheDefaultFile) {
    TOptionsForm form(GetParam().product);
    bool firstUseSaved = false;
    ASSERT_TRUE(Make(form).LoadSettings(true, &firstUseSaved));
    EXPECT_TRUE(firstUseSaved);
    EXPECT_FALSE(form.Checked(nyoption::CheckBoxFirstUse));
    EXPECT_EQ(MaskPlacement(ReadWholeFile(Path())), Fixture(GetParam().fixture));
    EXPECT_TRUE(errors.empty());

    // The next start saves nothing.
    const std::string written = ReadWholeFile(Path());
    ::unlink(Path().c_str());
    TOptionsForm again(GetParam().product);
    testsupport::SandBoxDir other;
    NySettingsFile second(again, other.WriteFile("Tindrel.ini", written));
    ASSERT_TRUE(second.LoadSettings(true, &firstUseSaved));
    EXPECT_FALSE(firstUseSaved);
    EXPECT_EQ(ReadWholeFile(other / "Tindrel.ini"), written);
}

INSTANTIATE_TEST_SUITE_P(Programs, SettingsGolden,
                         testing::Values(GoldenCase{NyProduct::Tindrel, "Tindrel-default.ini"},
                                         GoldenCase{NyProduct::Solvane, "Solvane-default.ini"}),
                         [](const auto &info) { return std::string(info.param.fixture).substr(0, 7); });

// A file of the Windows build: Windows-1252, keys and sections we do not know, comments, odd spacing.
// Loading and saving it changes nothing; changing one option changes that one line only.
TEST_F(SettingsFileTest, Windows1252FileWithUnknownKeysRoundTrips) {
    const std::string original = Fixture("windows1252.ini");
    box.WriteFile("Tindrel.ini", original);
    TOptionsForm form(NyProduct::Tindrel);
    ASSERT_TRUE(Make(form).LoadSettings(true));
    EXPECT_EQ(form.Text(NyOptionName("EditBookDir")), "\\B\xC3\xBC"
                                                      "cher");
    EXPECT_EQ(form.Lines(nyoption::MemoAdditionalDefaultDirectories),
              (Lines{"/home/me/Caf\xC3\xA9 pics", "// off"}));
    EXPECT_EQ(form.Value(nyoption::NumberEditSplitRows), 3);
    ASSERT_TRUE(file->SaveSettings());
    EXPECT_EQ(ReadWholeFile(Path()), original);

    form.SetValue(nyoption::NumberEditSplitRows, 5);
    form.SetText(NyOptionName("EditBookDir"), "\\Book\xE2\x80\x93s"); // an en dash fits the code page
    ASSERT_TRUE(file->SaveSettings());
    std::string expected = Replaced(original, "NumberEditSplitRows.Value=3", "NumberEditSplitRows.Value=5");
    expected = Replaced(expected,
                        "EditBookDir.Text=\\B\xFC"
                        "cher",
                        "EditBookDir.Text=\\Book\x96s");
    EXPECT_EQ(ReadWholeFile(Path()), expected);
    EXPECT_TRUE(errors.empty());
}

std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size() - 1);
        lines.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
    return lines;
}

// A file written by hand in a Linux editor (UTF-8, with or without a mark, LF or CR LF) with accented
// comments, a section and keys we do not know: after an Accept that changes one option, that option's
// line is the only one whose bytes differ, and it is UTF-8 too.
struct HandWrittenCase {
    const char *name;
    const char *mark;
    const char *newline;
};

void PrintTo(const HandWrittenCase &c, std::ostream *os) {
    *os << c.name;
}

class HandWrittenUtf8 : public SettingsFileTest, public testing::WithParamInterface<HandWrittenCase> {};

TEST_P(HandWrittenUtf8, UnchangedLinesKeepTheirBytes) {
    const std::string nl = GetParam().newline;
    const std::string original = std::string(GetParam().mark) + "; Grand-p\xC3\xA8re \xE2\x80\x94 settings" +
                                 nl + "[Options.rsPropSaver]" + nl + "CheckBoxFirstUse.Checked=False" + nl +
                                 "NumberEditSplitRows.Value=3" + nl +
                                 "EditBookDir.Text=/home/m\xC3\xBCller/B\xC3\xBC"
                                 "cher" +
                                 nl + "; M\xC3\xBCller caf\xC3\xA9 5\xE2\x82\xAC" + nl +
                                 "Caf\xC3\xA9Key=M\xC3\xBCller caf\xC3\xA9 5\xE2\x82\xAC" + nl + nl +
                                 "[Grand-p\xC3\xA8re \xE2\x80\x94]" + nl + "pr\xC3\xA9nom=Ren\xC3\xA9" + nl;
    box.WriteFile("Tindrel.ini", original);
    TOptionsForm form(NyProduct::Tindrel);
    ASSERT_TRUE(Make(form).LoadSettings(true));
    EXPECT_EQ(form.Text(NyOptionName("EditBookDir")), "/home/m\xC3\xBCller/B\xC3\xBC"
                                                      "cher");

    form.SetValue(nyoption::NumberEditSplitRows, 4);
    ASSERT_TRUE(file->SaveSettings());
    // Every line of the file comes back in its place, byte for byte, the changed one changed; the lines
    // between them are the options the file did not hold, added.
    std::vector<std::string> expected = SplitLines(original);
    for (std::string &line : expected)
        if (line.starts_with("NumberEditSplitRows"))
            line = "NumberEditSplitRows.Value=4" + nl;
    size_t next = 0;
    for (const std::string &line : SplitLines(ReadWholeFile(Path()))) {
        if (next < expected.size() && line == expected[next]) {
            ++next;
            continue;
        }
        const std::string key = line.substr(0, line.find('='));
        const bool option =
            key == "FormPlacement" || std::any_of(OptionTable().begin(), OptionTable().end(),
                                                  [&](const NyOptionRow &row) { return row.entry == key; });
        EXPECT_TRUE(option && line.ends_with(nl) && (nl == "\r\n" || !line.ends_with("\r\n")))
            << "not from the file nor an added option: " << line;
    }
    EXPECT_EQ(next, expected.size()) << "from the file, not written back as it was: "
                                     << expected[std::min(next, expected.size() - 1)];

    // A new value beyond ASCII is written in the file's UTF-8, not in Windows-1252.
    form.SetText(NyOptionName("EditBookDir"), "/home/z\xC3\xB6"
                                              "e");
    ASSERT_TRUE(file->SaveSettings());
    EXPECT_NE(ReadWholeFile(Path()).find("EditBookDir.Text=/home/z\xC3\xB6"
                                         "e" +
                                         nl),
              std::string::npos);
    EXPECT_EQ(ReadWholeFile(Path()).starts_with("\xEF\xBB\xBF"), *GetParam().mark != '\0');
    EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Forms, HandWrittenUtf8,
                         testing::Values(HandWrittenCase{"NoMarkLF", "", "\n"},
                                         HandWrittenCase{"NoMarkCRLF", "", "\r\n"},
                                         HandWrittenCase{"MarkLF", "\xEF\xBB\xBF", "\n"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A stored choice equal to the number of items is one past the last: ignored like any other index out
// of range, so the control keeps its choice instead of showing none. The last item itself is taken.
class StoredChoiceIndex : public SettingsFileTest, public testing::WithParamInterface<std::string> {};

TEST_P(StoredChoiceIndex, OnePastTheLastItemIsIgnored) {
    const NyOptionRow &row = RowNamed(GetParam());
    const int count = static_cast<int>(row.items.size());
    TOptionsForm form(NyProduct::Tindrel);
    box.WriteFile("Tindrel.ini",
                  "[Options.rsPropSaver]\r\n" + row.entry + "=" + std::to_string(count) + "\r\n");
    ASSERT_TRUE(Make(form).LoadSettings(true));
    EXPECT_EQ(form.ItemIndex(NyOptionName(row.control)), row.value.number) << "the default stays";

    box.WriteFile("Tindrel.ini",
                  "[Options.rsPropSaver]\r\n" + row.entry + "=" + std::to_string(count - 1) + "\r\n");
    ASSERT_TRUE(Make(form).LoadSettings(true));
    EXPECT_EQ(form.ItemIndex(NyOptionName(row.control)), count - 1);
}

std::vector<std::string> ChoiceEntries() {
    std::vector<std::string> entries;
    for (const NyOptionRow &row : OptionTable())
        if (row.kind == NyOptionKind::ComboBox || row.kind == NyOptionKind::RadioGroup)
            entries.push_back(row.entry);
    return entries;
}

INSTANTIATE_TEST_SUITE_P(Choices, StoredChoiceIndex, testing::ValuesIn(ChoiceEntries()),
                         [](const auto &info) { return info.param.substr(0, info.param.find('.')); });

TEST_F(SettingsFileTest, OutOfRangeAndOddValuesLoadAsTheTableSays) {
    box.WriteFile("Tindrel.ini", "[options.rspropsaver]\n"
                                 "NumberEditSplitRows.Value=0\n"
                                 "NumberEditSplitColumns.Value=-4\n"
                                 "acNumberEditImageItemsMax.Value=100000\n"
                                 "ComboBoxCropSizing.ItemIndex=12\n"
                                 "RadioGroupShowQuote.ItemIndex=1\n"
                                 "CheckBoxExitOnEscape.Checked=perhaps\n"
                                 "acCheckGroupBoxFont4.Checked=1\n"
                                 "LabelFont1.Font.Height=-200\n"
                                 "LabelFont1.Font.Size=120\n"
                                 "LabelFont2.Font.Height=-149\n"
                                 "LabelFont3.Font.Height=-150\n"
                                 "LabelFont3.Font.Size=113\n"
                                 "LabelFont4.Font.Name=Arial Black\n"
                                 "LabelFont4.Font.Style=5\n"
                                 "LabelFont4.Font.Color=clYellow\n"
                                 "acNumberEditQuoteItemsMax.Value=5\n");
    TOptionsForm form(NyProduct::Tindrel);
    ASSERT_TRUE(Make(form).LoadSettings(true));
    EXPECT_EQ(form.Value(nyoption::NumberEditSplitRows), 1);
    EXPECT_EQ(form.Value(nyoption::NumberEditSplitColumns), 1);
    EXPECT_EQ(form.Value(nyoption::acNumberEditImageItemsMax), 9999);
    EXPECT_EQ(form.ItemIndex(nyoption::ComboBoxCropSizing), 7);
    EXPECT_EQ(form.ItemIndex(nyoption::RadioGroupShowQuote), 1);
    EXPECT_TRUE(form.Checked(nyoption::CheckBoxExitOnEscape));
    EXPECT_TRUE(form.Checked(nyoption::acCheckGroupBoxFont4));
    EXPECT_EQ(form.LabelFont(nyoption::LabelFont1).Size(), 120)
        << "Size wins over a Height of another resolution";
    EXPECT_EQ(form.LabelFont(nyoption::LabelFont2).Size(), 112);
    EXPECT_EQ(form.LabelFont(nyoption::LabelFont3).height, -150) << "an agreeing Size keeps the exact Height";
    const NyFontRecord four = form.LabelFont(nyoption::LabelFont4);
    EXPECT_EQ(four.name, "Arial Black");
    EXPECT_EQ(four.style, fsBold | fsUnderline);
    EXPECT_EQ(four.color, 0xFFFF00u);

    // The phantom key is kept, our keys are written in our spelling to the section as first spelt.
    ASSERT_TRUE(file->SaveSettings());
    const std::string saved = ReadWholeFile(Path());
    EXPECT_NE(saved.find("[options.rspropsaver]\n"), std::string::npos);
    EXPECT_NE(saved.find("acNumberEditQuoteItemsMax.Value=5\n"), std::string::npos);
    EXPECT_NE(saved.find("NumberEditSplitRows.Value=1\n"), std::string::npos);
    EXPECT_NE(saved.find("LabelFont4.Font.Style=[fsBold,fsUnderline]\n"), std::string::npos);
    EXPECT_EQ(saved.find('\r'), std::string::npos) << "the file's LF line ends, also on new lines";
}

TEST_F(SettingsFileTest, UnreadableFileIsKeptAsBackupBeforeTheFirstOverwrite) {
    const std::string broken = "[Options.rsPropSaver]\r\nNumberEditSplitRows.Value=4\r\n\0\0\0"s;
    box.WriteFile("Tindrel.ini", broken);
    TOptionsForm form(NyProduct::Tindrel);
    bool firstUseSaved = true;
    EXPECT_FALSE(Make(form).LoadSettings(true, &firstUseSaved));
    EXPECT_FALSE(firstUseSaved);
    EXPECT_EQ(form.Value(nyoption::NumberEditSplitRows), 2) << "nothing of the file is applied";
    EXPECT_EQ(ReadWholeFile(Path()), broken) << "nothing is written at the load";

    ASSERT_TRUE(file->SaveSettings());
    EXPECT_EQ(ReadWholeFile(Path() + ".bak"), broken);
    EXPECT_NE(ReadWholeFile(Path()).find("NumberEditSplitRows.Value=2\r\n"), std::string::npos);
    // The copy is made once: the next save replaces only the new file.
    form.SetValue(nyoption::NumberEditSplitRows, 6);
    ASSERT_TRUE(file->SaveSettings());
    EXPECT_EQ(ReadWholeFile(Path() + ".bak"), broken);
}

// A file left unreadable (mode 000, say by a run as another user) or write-only (0200) is set aside by
// the first save whatever its mode, the next start reads the file that replaced it, and the user's
// original bytes are still on disk after both saves.
class UnreadableSettings : public SettingsFileTest, public testing::WithParamInterface<mode_t> {};

TEST_P(UnreadableSettings, TwoSavesKeepTheOriginalAndTheNextStartReadsTheNewFile) {
    const std::string original =
        "; "
        "mine\r\n[Options.rsPropSaver]\r\nCheckBoxFirstUse.Checked=False\r\nNumberEditSplitRows.Value=3\r\n";
    box.WriteFile("Tindrel.ini", original);
    ASSERT_EQ(::chmod(Path().c_str(), GetParam()), 0);
    ASSERT_EQ(::chmod(box.Path().c_str(), 0777), 0);
    std::string said;
    bool firstSaved = false, read = false, secondSaved = false;
    int rows = 0;
    {
        AsOrdinaryUser user;
        {
            TOptionsForm form(NyProduct::Tindrel);
            testing::internal::CaptureStderr();
            EXPECT_FALSE(Make(form).LoadSettings(true));
            said = testing::internal::GetCapturedStderr();
            form.SetValue(nyoption::NumberEditSplitRows, 5);
            firstSaved = file->SaveSettings();
        }
        TOptionsForm form(NyProduct::Tindrel); // the next start
        read = Make(form).LoadSettings(true);
        rows = form.Value(nyoption::NumberEditSplitRows);
        form.SetValue(nyoption::NumberEditSplitRows, 6);
        secondSaved = file->SaveSettings();
    }
    ::chmod(box.Path().c_str(), 0755);
    EXPECT_EQ(said,
              "Tindrel: settings file " + Path() +
                  " not read (Permission denied): the defaults are used, and the next save keeps it as " +
                  Path() + ".bak\n");
    EXPECT_TRUE(firstSaved);
    EXPECT_TRUE(read) << "the file the first save wrote can be read";
    EXPECT_EQ(rows, 5);
    EXPECT_TRUE(secondSaved);
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_EQ(ReadWholeFile(Path() + ".bak"), original);
    EXPECT_NE(ReadWholeFile(Path()).find("NumberEditSplitRows.Value=6\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Modes, UnreadableSettings, testing::Values(0000, 0200),
                         [](const auto &info) { return info.param == 0 ? "Mode000" : "Mode200"; });

// A copy set aside at an earlier time is the user's too: the next one takes a name of its own, and the
// line on standard error names that one.
TEST_F(SettingsFileTest, AnEarlierCopyIsNeverReplaced) {
    const std::string older = "; set aside before\r\n";
    const std::string broken = "[Options.rsPropSaver]\r\n\0"s;
    box.WriteFile("Tindrel.ini.bak", older);
    box.WriteFile("Tindrel.ini", broken);
    TOptionsForm form(NyProduct::Tindrel);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Make(form).LoadSettings(true));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("the next save keeps it as " + box / "Tindrel.ini.2.bak\n"), std::string::npos)
        << said;
    ASSERT_TRUE(file->SaveSettings());
    ASSERT_TRUE(file->SaveSettings());
    EXPECT_EQ(ReadWholeFile(Path() + ".bak"), older);
    EXPECT_EQ(ReadWholeFile(box / "Tindrel.ini.2.bak"), broken);
}

// A settings folder that could not be made at start-up is tried again by a save; when it still cannot be
// made, the box names it and why (not the temporary file that could not be created in it).
TEST_F(SettingsFileTest, FolderThatCannotBeMadeIsNamedWithItsReason) {
    const std::string documents = box.MakeDir("Documents");
    box.WriteFile("Blocked", "a file where a folder should be");
    ASSERT_EQ(::chmod(box.Path().c_str(), 0755), 0);
    struct Case {
        std::string folder;
        std::string reason;
    };
    const Case cases[] = {{documents + "/Halvarn/Tindrel/", "Permission denied"},
                          {box / "Blocked/Halvarn/Tindrel/", "Not a directory"}};
    ASSERT_EQ(::chmod(documents.c_str(), 0555), 0);
    for (const Case &c : cases) {
        errors.clear();
        TOptionsForm form(NyProduct::Tindrel);
        NySettingsFile settings(form, c.folder + "Tindrel.ini");
        settings.SetHost({nullptr, false, [this](const std::string &text) { errors.push_back(text); }});
        bool saved = true;
        {
            AsOrdinaryUser user;
            saved = settings.SaveSettings();
        }
        EXPECT_FALSE(saved);
        ASSERT_EQ(errors.size(), 1u) << c.folder;
        EXPECT_EQ(errors[0], "ERROR: settings could not be saved.\ncannot create the folder " + c.folder +
                                 ": " + c.reason);
    }
    // Once the folder can be made, the next save makes it.
    ::chmod(documents.c_str(), 0777);
    TOptionsForm form(NyProduct::Tindrel);
    NySettingsFile settings(form, documents + "/Halvarn/Tindrel/Tindrel.ini");
    {
        AsOrdinaryUser user;
        EXPECT_TRUE(settings.SaveSettings());
    }
    EXPECT_NE(ReadWholeFile(documents + "/Halvarn/Tindrel/Tindrel.ini").find("[Options.rsPropSaver]"),
              std::string::npos);
}

// A file beyond the limit (here one of unknown keys, as a runaway script might write) is not read: the
// defaults are used, standard error names the file and the reason in one line, and the next save keeps
// the file as it was under ".bak". A file of exactly the limit is read.
TEST_F(SettingsFileTest, OversizedFileGivesDefaultsAndSurvivesAsBackup) {
    std::string big =
        "[Options.rsPropSaver]\r\nCheckBoxFirstUse.Checked=False\r\nNumberEditSplitRows.Value=4\r\n";
    for (int i = 0; big.size() < kSettingsFileLimit; ++i)
        big += "Unknown" + std::to_string(i) + "=some value nobody reads\r\n";
    big.resize(kSettingsFileLimit);
    box.WriteFile("Tindrel.ini", big);
    {
        TOptionsForm form(NyProduct::Tindrel);
        EXPECT_TRUE(Make(form).LoadSettings(true));
        EXPECT_EQ(form.Value(nyoption::NumberEditSplitRows), 4) << "a file of exactly the limit is read";
    }

    big += "x";
    box.WriteFile("Tindrel.ini", big);
    TOptionsForm form(NyProduct::Tindrel);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Make(form).LoadSettings(true));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(form.Value(nyoption::NumberEditSplitRows), 2) << "the defaults";
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_EQ(said.rfind("Tindrel: settings file " + Path() + " not read (it is larger than 1 MB)", 0), 0u)
        << said;
    EXPECT_EQ(ReadWholeFile(Path()), big) << "nothing is written at the load";

    form.SetValue(nyoption::NumberEditSplitRows, 5);
    ASSERT_TRUE(file->SaveSettings());
    EXPECT_EQ(ReadWholeFile(Path() + ".bak"), big);
    const std::string saved = ReadWholeFile(Path());
    EXPECT_NE(saved.find("NumberEditSplitRows.Value=5\r\n"), std::string::npos);
    EXPECT_EQ(saved.find("Unknown0="), std::string::npos);
    EXPECT_TRUE(errors.empty());
}

// The box names the reason on the line below its message.
TEST_F(SettingsFileTest, ReadOnlyFolderFailsOnceWithItsReasonAndKeepsTheOldFile) {
    const std::string old = "; mine\r\n[Options.rsPropSaver]\r\nCheckBoxFirstUse.Checked=False\r\n";
    box.WriteFile("Tindrel.ini", old);
    ASSERT_EQ(::chmod(box.Path().c_str(), 0555), 0);
    TOptionsForm form(NyProduct::Tindrel);
    {
        AsOrdinaryUser user;
        ASSERT_TRUE(Make(form).LoadSettings(true));
        form.SetValue(nyoption::NumberEditSplitRows, 7);
        EXPECT_FALSE(file->SaveSettings());
    }
    ::chmod(box.Path().c_str(), 0755);
    // The reason: the file (as root, who writes the file as another user here) or the folder (as its
    // owner) may not be written.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0] == "ERROR: settings could not be saved.\ncannot write " + Path() + ": Permission denied" ||
                errors[0] == "ERROR: settings could not be saved.\ncannot create a temporary file in " + box.Path() +
                                 "/: Permission denied")
        << errors[0];
    EXPECT_EQ(ReadWholeFile(Path()), old);
    EXPECT_EQ(form.Value(nyoption::NumberEditSplitRows), 7) << "the program goes on with the values it holds";
}

TEST_F(SettingsFileTest, FirstUseSaveIntoReadOnlyFolderIsQuiet) {
    ASSERT_EQ(::chmod(box.Path().c_str(), 0555), 0);
    TOptionsForm form(NyProduct::Tindrel);
    bool firstUseSaved = true;
    {
        AsOrdinaryUser user;
        EXPECT_TRUE(Make(form).LoadSettings(true, &firstUseSaved));
    }
    ::chmod(box.Path().c_str(), 0755);
    EXPECT_FALSE(firstUseSaved);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SettingsFileTest, MainPlacementOnlyFromAVisibleWindowedRun) {
    box.WriteFile("Tindrel.ini", "[MainForm.rsPropSaver]\r\nFormPlacement=40,50,500,400,0\r\n"
                                 "[Options.rsPropSaver]\r\nCheckBoxFirstUse.Checked=False\r\n"
                                 "FormPlacement=30,40,700,600\r\n");
    QWidget main;
    TOptionsForm form(NyProduct::Tindrel);

    // Full screen: neither applied to the main window nor stored from it.
    ASSERT_TRUE(Make(form, false, &main).LoadSettings(true));
    EXPECT_NE(main.pos(), QPoint(40, 50));
    EXPECT_EQ(form.pos(), QPoint(30, 40));
    EXPECT_EQ(form.size(), QSize(700, 600));
    main.setGeometry(100, 100, 300, 200);
    main.show();
    ASSERT_TRUE(file->SaveSettings());
    EXPECT_NE(ReadWholeFile(Path()).find("FormPlacement=40,50,500,400,0\r\n"), std::string::npos);

    // Windowed: restored on a load with placement, stored by a save while visible.
    form.move(1, 2);
    ASSERT_TRUE(Make(form, true, &main).LoadSettings(false));
    EXPECT_EQ(form.pos(), QPoint(1, 2)) << "a load without placement (Cancel) leaves the dialog";
    ASSERT_TRUE(file->LoadSettings(true));
    EXPECT_EQ(main.size(), QSize(500, 400));
    main.resize(320, 240);
    ASSERT_TRUE(file->SaveSettings());
    const std::string saved = ReadWholeFile(Path());
    EXPECT_NE(saved.find("[MainForm.rsPropSaver]\r\nFormPlacement="), std::string::npos);
    EXPECT_NE(saved.find(",320,240,0\r\n"), std::string::npos);
    main.hide();
}

// Saved before it was ever shown (the first-use save), the dialog is kept where it will first show,
// in the middle of the screen, not in the corner a later configuration-only start would put it.
TEST_F(SettingsFileTest, DialogNeverShownIsStoredCentred) {
    TOptionsForm form(NyProduct::Tindrel);
    ASSERT_TRUE(Make(form).LoadSettings(true));
    const std::string saved = ReadWholeFile(Path());
    const size_t at = saved.find("FormPlacement=");
    ASSERT_NE(at, std::string::npos);
    NyPlacement p;
    ASSERT_TRUE(DecodePlacement(saved.substr(at + 14, saved.find("\r\n", at) - at - 14), p));
    const QRect stored(p.left, p.top, p.width, p.height);
    const QPoint middle = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((stored.center() - middle).manhattanLength(), 2) << p.left << "," << p.top;
    EXPECT_EQ(stored.size(), form.size());

    // Moved by the user (or by a placement read), it is stored where it is.
    form.move(5, 6);
    ASSERT_TRUE(file->SaveSettings());
    EXPECT_NE(ReadWholeFile(Path()).find("FormPlacement=5,6,"), std::string::npos);
}

TEST_F(SettingsFileTest, PlacementOffEveryScreenComesBackInSight) {
    box.WriteFile("Tindrel.ini", "[Options.rsPropSaver]\r\nFormPlacement=-9000,9000,640,530\r\n");
    TOptionsForm form(NyProduct::Tindrel);
    ASSERT_TRUE(Make(form).LoadSettings(true));
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(free.contains(QRect(form.pos(), form.size()))) << form.pos().x() << "," << form.pos().y();
}

// ---- Cancel ----

TEST(SettingsSnapshot, RestoreBringsBackEveryEditAndKeepsWhatWasNotSaved) {
    TOptionsForm form(NyProduct::Tindrel);
    form.SetLines(nyoption::MemoQuickAwayHistory, {"gone to lunch"}); // in memory only, never saved
    NyFontRecord odd = form.LabelFont(nyoption::LabelFont2);
    odd.height = -150; // no whole number of points
    form.SetLabelFont(nyoption::LabelFont2, odd);
    const NySettingsSnapshot snapshot = TakeSnapshot(form);

    form.SetValue(nyoption::NumberEditSplitRows, 9);
    form.SetItemIndex(nyoption::ComboBoxCropSizing, 0);
    form.SetLines(nyoption::MemoAdditionalDefaultDirectories, {"/tmp/x"});
    form.SetText(NyOptionName("EditBookDir"), "/elsewhere");
    form.SetChecked(nyoption::acCheckGroupBoxFont4, true);
    NyFontRecord changed = odd;
    changed.name = "Courier";
    changed.SetSize(10);
    changed.color = clRed;
    form.SetLabelFont(nyoption::LabelFont2, changed);

    RestoreSnapshot(form, snapshot);
    EXPECT_EQ(form.Value(nyoption::NumberEditSplitRows), 2);
    EXPECT_EQ(form.ItemIndex(nyoption::ComboBoxCropSizing), 7);
    EXPECT_EQ(form.Lines(nyoption::MemoAdditionalDefaultDirectories), Lines{});
    EXPECT_EQ(form.Text(NyOptionName("EditBookDir")), "\\Books");
    EXPECT_FALSE(form.Checked(nyoption::acCheckGroupBoxFont4));
    EXPECT_EQ(form.LabelFont(nyoption::LabelFont2), odd);
    EXPECT_EQ(form.Lines(nyoption::MemoQuickAwayHistory), Lines{"gone to lunch"});
}

} // namespace
