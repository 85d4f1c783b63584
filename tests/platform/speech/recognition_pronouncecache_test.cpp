// Pronunciations kept between runs: a warm preparation asks espeak-ng nothing and hears the same, a
// damaged or unwritable file still gives a working recogniser, and a file cut anywhere never gives a
// cut pronunciation.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/speech/recognition.h"
#include "platform/speech/recognition_pronounce.h"
#include "platform/speech/recognition_pronouncecache.h"
#include "tests/support/sandbox.h"

namespace fs = std::filesystem;

namespace {

const fs::path kData = SPEECH_DATA_DIR;

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

ino_t Inode(const std::string &path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The entry lines of a cache file, as (text, phones), after its version line.
std::vector<std::pair<std::string, std::string>> Entries(const std::string &path) {
    std::istringstream in(ReadAll(path));
    std::vector<std::pair<std::string, std::string>> entries;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        const std::size_t tab = line.find('\t');
        entries.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return entries;
}

// A dictionary of two words, so the recorded words come from the pronouncer.
class KeptPronunciationsTest : public testing::Test {
  protected:
    void SetUp() override {
        settings_.pumpIntervalMs = 0;
        settings_.decoder.dictionary = box_.WriteFile("small.dict", "cat K AE T\nsun S AH N\n");
        settings_.pronunciationFile = box_ / "cache/Tindrel/speech-pronunciations.txt";
    }

    // Prepares the words as the programs do, then commits and listens to them as the word voicer does;
    // the recordings of banana and moon must be heard as the words that gave them.
    void PrepareAndHear(const std::vector<std::string> &words) {
        NyRecoContext context(settings_, NyPrepareRecogniser(settings_, words));
        auto grammar = context.CreateGrammar(1);
        NyRecoRule &rule = grammar->AddRule("nyworder", 1);
        for (const std::string &word : words)
            rule.AddWord(word);
        const NyCommitResult commit = grammar->Commit();
        ASSERT_TRUE(commit.ok);
        EXPECT_TRUE(commit.leftOut.empty()) << commit.errorText;
        grammar->SetRuleIdState(0, NyRuleState::Active);
        for (const auto &[recording, word] :
             {std::pair{"banana_rms", "Banana!"}, std::pair{"moon_rms", "moon"}}) {
            std::vector<std::string> heard;
            context.OnRecognition = [&heard](const NyRecoResult &r) { heard.push_back(r.text); };
            context.SetAudioInput(std::make_unique<NyWavFileSource>(
                (kData / "known" / (std::string(recording) + ".wav")).string()));
            context.Pump();
            EXPECT_EQ(heard, std::vector<std::string>{word}) << recording;
        }
    }

    testsupport::SandBoxDir box_;
    NyRecoSettings settings_;
    const std::vector<std::string> words_{"Banana!", "moon", "\"Teddy\"", "cat", "sun", "zorblat"};
};

TEST_F(KeptPronunciationsTest, WarmPreparationAsksThePronouncerNothingAndHearsTheSame) {
    const std::uint64_t cold = NyEspeakTranslations();
    PrepareAndHear(words_);
    EXPECT_EQ(NyEspeakTranslations() - cold, 4u) << "banana, moon, teddy, zorblat";
    const std::string &file = settings_.pronunciationFile;
    ASSERT_TRUE(fs::exists(file));
    const auto kept = Entries(file);
    const ino_t written = Inode(file);

    const std::uint64_t warm = NyEspeakTranslations();
    PrepareAndHear(words_);
    EXPECT_EQ(NyEspeakTranslations(), warm);
    EXPECT_EQ(Inode(file), written) << "rewritten though nothing new was pronounced";

    // One new word: only it is pronounced, and the file gains it.
    std::vector<std::string> more = words_;
    more.push_back("quimbly");
    const std::uint64_t before = NyEspeakTranslations();
    PrepareAndHear(more);
    EXPECT_EQ(NyEspeakTranslations() - before, 1u);
    const auto grown = Entries(file);
    EXPECT_EQ(grown.size(), kept.size() + 1);

    // What was kept is what the pronouncer makes: the warm grammar is the cold one.
    ASSERT_EQ(kept.size(), 4u);
    for (const auto &[text, phones] : grown)
        EXPECT_EQ(phones, NyPronounce(text)) << text;
}

struct DamagedCase {
    const char *name;
    std::string content; // written at the cache file's place (unless a folder)
    bool folderInPlace;  // the file's name is taken by a folder
    bool fileAsFolder;   // the cache folder's name is taken by a file: nothing can be written
};

class DamagedCacheTest : public KeptPronunciationsTest, public testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedCacheTest, StillGivesAWorkingRecogniser) {
    const DamagedCase &c = GetParam();
    const std::string header = "# speech pronunciations 1; " + NyPronouncerVersion() + "\n";
    const std::string &file = settings_.pronunciationFile;
    if (c.fileAsFolder)
        box_.WriteFile("cache/Tindrel", "not a folder");
    else if (c.folderInPlace)
        fs::create_directories(file);
    else
        box_.WriteFile("cache/Tindrel/speech-pronunciations.txt",
                       c.content.rfind("HEADER", 0) == 0 ? header + c.content.substr(6) : c.content);
    PrepareAndHear(words_);
    if (!c.folderInPlace && !c.fileAsFolder) {
        // Rewritten whole, with what the pronouncer makes.
        const auto entries = Entries(file);
        EXPECT_EQ(entries.size(), 4u);
        for (const auto &[text, phones] : entries)
            EXPECT_EQ(phones, NyPronounce(text)) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedCacheTest,
    testing::Values(
        DamagedCase{"Binary", std::string("\0\xff\x01\n\t\n", 6), false, false},
        DamagedCase{"AnotherPronouncer",
                    "# speech pronunciations 1; espeak-ng 0.1 en-us 0\nbanana\tB AE\nmoon\tM\n", false,
                    false},
        DamagedCase{
            "BadLines",
            "HEADERbanana\tXX YY\n\tK AE T\nmoon\nteddy\tT EH  D IY\nbanana\t\nmoon\tM UW N\tM\nmoon\tM",
            false, false},
        DamagedCase{"FolderInItsPlace", "", true, false}, DamagedCase{"CacheFolderIsAFile", "", false, true}),
    [](const testing::TestParamInfo<DamagedCase> &info) { return std::string(info.param.name); });

// The cache object alone: no decoder, no espeak-ng.
class PronunciationCacheTest : public testing::Test {
  protected:
    std::string Path() const { return box_ / "cache/speech-pronunciations.txt"; }
    testsupport::SandBoxDir box_;
};

TEST_F(PronunciationCacheTest, FileCutAnywhereNeverGivesACutPronunciation) {
    const std::vector<std::pair<std::string, std::string>> made{
        {"zorblat", "Z AO R B L AE T"}, {"k\xc3\xa4se", "K EY Z AH"}, {"quimbly", "K W IH M B L IY"}};
    {
        NyPronunciationCache cache(Path(), "v1");
        for (const auto &[text, phones] : made)
            cache.Add(text, phones);
        ASSERT_TRUE(cache.Save());
    }
    // Written through a temporary file: nothing else is left in the folder, and the file is whole.
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(fs::path(Path()).parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"speech-pronunciations.txt"});
    const std::string whole = ReadAll(Path());
    ASSERT_EQ(whole.back(), '\n');
    for (std::size_t size = 0; size <= whole.size(); ++size) {
        box_.WriteFile("cache/speech-pronunciations.txt", whole.substr(0, size));
        NyPronunciationCache cut(Path(), "v1");
        for (const auto &[text, phones] : made) {
            const std::string found = cut.Find(text);
            EXPECT_TRUE(found.empty() || found == phones) << size << " bytes: " << text << " as " << found;
        }
        if (size == whole.size()) {
            EXPECT_EQ(cut.Size(), made.size());
        }
    }
    NyPronunciationCache other(Path(), "v2");
    EXPECT_EQ(other.Size(), 0u) << "another pronouncer's file is not used";
}

TEST_F(PronunciationCacheTest, KeepsWhatThisRunUsedThenTheNewestOlderUnderTheCap) {
    {
        NyPronunciationCache cache(Path(), "v1");
        for (const char *text : {"a", "b", "c", "d", "e"})
            cache.Add(text, "AH");
        ASSERT_TRUE(cache.Save());
    }
    const ino_t first = Inode(Path());
    {
        NyPronunciationCache cache(Path(), "v1", 3);
        EXPECT_EQ(cache.Find("d"), "AH");
        EXPECT_FALSE(cache.Save()) << "nothing new: the file stays as it is";
        EXPECT_EQ(Inode(Path()), first);
        cache.Add("x", "K S");
        cache.Add("y", "XX"); // not a phone of the pronouncer: not kept
        ASSERT_TRUE(cache.Save());
    }
    const std::vector<std::pair<std::string, std::string>> expected{{"d", "AH"}, {"x", "K S"}, {"a", "AH"}};
    EXPECT_EQ(Entries(Path()), expected);
    // Every entry used by a run is written, even past the cap.
    {
        NyPronunciationCache cache(Path(), "v1", 1);
        for (const char *text : {"d", "x", "a"})
            EXPECT_FALSE(cache.Find(text).empty()) << text;
        cache.Add("z", "Z");
        ASSERT_TRUE(cache.Save());
    }
    EXPECT_EQ(Entries(Path()).size(), 4u);
}

} // namespace
