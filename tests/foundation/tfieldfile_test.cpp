#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/tfieldfile.h"
#include "tests/support/sandbox.h"

namespace {

struct LoadCase {
    const char *title;
    std::string content;
    NyStrStrMapT fields;       // every field but "filename"
    std::string filename = {}; // the expected "filename" field; empty for the path read
};

void PrintTo(const LoadCase &c, std::ostream *os) {
    *os << c.title;
}

class FieldFileLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(FieldFileLoad, ReadsFields) {
    const auto &c = GetParam();
    testsupport::SandBoxDir dir;
    const std::string path = dir.WriteFile("fields.ksdirective", c.content);

    TFieldFile file;
    file.LoadFromFile(path);

    NyStrStrMapT others = file.fields;
    others.erase("filename");
    EXPECT_EQ(others, c.fields);
    EXPECT_EQ(file.GetField("filename", "<none>"), c.filename.empty() ? path : c.filename);
}

INSTANTIATE_TEST_SUITE_P(
    Format, FieldFileLoad,
    ::testing::ValuesIn(std::vector<LoadCase>{
        {"AssignReplaces", "@A=1\n@A=2\n", {{"A", "2"}}},
        {"AppendAddsAfterLineBreak", "@A=1\n@A:2\n", {{"A", "1\n2"}}},
        {"ContinuationTrimmedAndBlankLinesSkipped", "@A=\n  x  \n\n   \ny\n", {{"A", "x\ny"}}},
        {"IndentationLost", "@A=\n    indented\n\tTabbed\n", {{"A", "indented\nTabbed"}}},
        {"NameAloneOpensEmptyField", "@A", {{"A", ""}}},
        {"NameAloneThenLines", "@SYNONYMS\ndog|hound\n", {{"SYNONYMS", "dog|hound"}}},
        {"NoFieldLines", "just text\nmore text\n", {}},
        {"EmptyFile", "", {}},
        {"FileMayAssignFilename", "@filename=other\n", {}, "other"},
        {"CommentsAndSlashLines", "/\n//@A=1\n@B=x\n/\n// note\n", {{"B", "x\n/"}}},
        {"NameAndTextTrimmed", "@ A = 1 \n", {{"A", "1"}}},
        {"LastFieldWithoutFinalLineBreak", "@A=1\n@B=last", {{"A", "1"}, {"B", "last"}}},
        {"ColonAfterEqualsIsText", "@time=12:30\n", {{"time", "12:30"}}},
        {"EqualsAfterColonIsText", "@note:a=b\n", {{"note", "a=b"}}},
        {"EmptyNameDropsItsField", "@=x\nmore\n@:y\n@B=1\n", {{"B", "1"}}},
        {"LoneAtClosesField", "@A=1\n@\norphan\n@B=2\n", {{"A", "1"}, {"B", "2"}}},
        {"AppendToEmptyField", "@A:\n@A:x\n", {{"A", "x"}}},
        {"NamesAreCaseSensitive", "@a=1\n@A=2\n", {{"a", "1"}, {"A", "2"}}},
        {"Example",
         "// comment\n@SYNONYMS:\ndog|hound\ncat|kitty\n@ISAS=pup|dog\n@SYNONYMS:bird|avian\n",
         {{"SYNONYMS", "dog|hound\ncat|kitty\nbird|avian"}, {"ISAS", "pup|dog"}}},
        {"CrLfLines", "@A=1\r\nx\r\n\r\n@B:2\r\n", {{"A", "1\nx"}, {"B", "2"}}},
        {"QuotedValueSpansLines", "@A=\"first\nsecond\"\n@B=2\n", {{"A", "\"first\nsecond\""}, {"B", "2"}}},
        {"QuotedValueSpansCrLfLines",
         "@A=\"first\r\nsecond\"\r\n@B=2\r\n",
         {{"A", "\"first\nsecond\""}, {"B", "2"}}},
        {"QuotedLineBreaksInContinuation", "@A=x\nsay \"a\nb\" c\nend\n", {{"A", "x\nsay \"a\nb\" c\nend"}}},
        // A quote that never closes must not swallow the fields after it.
        {"UnbalancedQuoteInFieldLine",
         "@A=1\n@B=say \"hi\n@C=3\nmore\n",
         {{"A", "1"}, {"B", "say \"hi"}, {"C", "3\nmore"}}},
        {"UnbalancedQuoteInContinuation", "@A=x\nthe \"quote\n@B=2\n", {{"A", "x\nthe \"quote"}, {"B", "2"}}},
        {"UnbalancedQuoteOnLastLine", "@A=1\n@B=\"open", {{"A", "1"}, {"B", "\"open"}}},
        {"UnbalancedQuoteBeforeQuotedText",
         "@A=\"open\n@B=\"x\" y\n@C=3\n",
         {{"A", "\"open"}, {"B", "\"x\" y"}, {"C", "3"}}},
    }),
    [](const ::testing::TestParamInfo<LoadCase> &info) { return std::string(info.param.title); });

TEST(FieldFile, UnreadableFileLeavesOnlyFilename) {
    testsupport::SandBoxDir dir;
    TFieldFile file;
    file.LoadFromFile(dir.WriteFile("first.txt", "@A=1\n"));
    ASSERT_EQ(file.GetField("A", "d"), "1");

    const std::string missing = dir / "missing.txt";
    file.LoadFromFile(missing);
    EXPECT_EQ(file.fields, (NyStrStrMapT{{"filename", missing}}));

    file.LoadFromFile(dir.MakeDir("folder"));
    EXPECT_EQ(file.fields.size(), 1u);
}

TEST(FieldFile, GetFieldGivesEmptyTextOfExistingFieldAndDefaultOtherwise) {
    TFieldFile file;
    file.SetField("A", "");
    EXPECT_EQ(file.GetField("A", "d"), "");
    EXPECT_EQ(file.GetField("B", "d"), "d");
    EXPECT_EQ(file.GetField("a", "d"), "d");
}

TEST(FieldFile, AppendFieldAddsSeparatorOnlyAfterText) {
    TFieldFile file;
    file.AppendField("A", "x", ", ");
    EXPECT_EQ(file.GetField("A", ""), "x");
    file.AppendField("A", "y", ", ");
    EXPECT_EQ(file.GetField("A", ""), "x, y");
    file.SetField("E", "");
    file.AppendField("E", "z", ", ");
    EXPECT_EQ(file.GetField("E", ""), "z");
}

TEST(FieldFile, ClearAndSetField) {
    TFieldFile file;
    file.SetField("A", "1");
    file.SetField("A", "2");
    EXPECT_EQ(file.GetField("A", ""), "2");
    file.Clear();
    EXPECT_TRUE(file.fields.empty());
}

} // namespace
