// Words, letters and sounds: the speech role alone with fakes of its host, and the real main form on
// Qt's offscreen platform with a small sandbox media root (pictures written with QImage, sine WAVs) and
// on the bundled sample media. Sounds play on SDL's dummy driver, never on a sound card; the clock the
// sound timings read is the test's own.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "app/main_speech.h"
#include "app/mainformunit.h"
#include "app/windowsystem_x11.h"
#include "catalogue/nywordvoicer.h"
#include "foundation/nyutils_mini.h"
#include "options/optionsform.h"
#include "platform/image/imagepool.h"
#include "platform/speech/recognition.h"
#include "platform/registrystore.h"
#include "platform/sound/soundplayer.h"
#include "scene/imageframeunit.h"
#include "scene/main_show.h"
#include "scene/quoteframeunit.h"
#include "tests/app/app_fakes.h"
#include "tests/support/freshdecodepool.h"
#include "tests/support/patience.h"
#include "tests/support/sandbox.h"
#include "tests/support/sinewav.h"

namespace {

namespace fs = std::filesystem;
using apptest::FakeMessages;
using apptest::FakeOptions;
using testsupport::SandBoxDir;
using testsupport::ScopedEnv;
using testsupport::SineWav;

const NyBranding kTindrel{"Tindrel", NyProduct::Tindrel, "Tindrel", "Solvane Screensaver"};
const NyBranding kSolvane{"Solvane", NyProduct::Solvane, "Kestrum", "Solvane Screensaver"};

void WritePng(const std::string &path, Qt::GlobalColor color) {
    fs::create_directories(fs::path(path).parent_path());
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(color);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG")) << path;
}

std::vector<std::string> ImagePaths(const NyWordState &word) {
    std::vector<std::string> paths;
    for (int i = 0; i < word.imagelist.GetCount(); ++i)
        paths.push_back(word.imagelist.GetEntry(i)->GetPath());
    return paths;
}

bool WaitFor(const std::function<bool()> &done) {
    return QTest::qWaitFor(done, testsupport::Patience(10000));
}

// ---------------------------------------------------------------------------------------------------------
// The role alone

class FakeSpeechHost : public NySpeechHost {
  public:
    int64_t now = 0;
    int advances = 0;
    std::vector<std::string> messages;
    void AdvanceNow() override { ++advances; }
    int64_t TickCount() const override { return now; }
    void ShowMessage(const std::string &text) override { messages.push_back(text); }
    std::unique_ptr<NyTimer> MakeTimer(std::function<void()>) override { return nullptr; }
};

class SpeechRoleTest : public ::testing::Test {
  protected:
    TMainSpeech &Role(NyProduct product) {
        word = std::make_unique<NyWordState>(product);
        role = std::make_unique<TMainSpeech>(product, folders, scene, *word, host, options);
        return *role;
    }

    SandBoxDir box;
    ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
    NyFolders folders;
    NySceneState scene;
    FakeSpeechHost host;
    FakeOptions options;
    std::unique_ptr<NyWordState> word;
    std::unique_ptr<TMainSpeech> role;
};

TEST_F(SpeechRoleTest, SpeechMediaFoldersOfEachProgram) {
    struct Case {
        const char *name;
        NyProduct product;
        std::string appdir, configdir, programpath;
        std::string expected;
    };
    const Case cases[] = {
        {"Tindrel reads the media root and the user's folder", NyProduct::Tindrel, "/opt/Tindrel/",
         "/home/u/Documents/Halvarn/Tindrel/", "/opt/Tindrel/Tindrel",
         "/opt/Tindrel/KsMedia|/home/u/Documents/Halvarn/Tindrel/KsMedia"},
        {"a portable set-up names its one folder once", NyProduct::Tindrel, "/media/Stick/Tindrel/",
         "/media/stick/tindrel/", "/media/Stick/Tindrel/Tindrel", "/media/Stick/Tindrel/KsMedia"},
        {"Solvane reads beside its program file, not the media root", NyProduct::Solvane, "/opt/Solvane/",
         "/home/u/Documents/Halvarn/Kestrum/", "/usr/local/bin/Solvane", "/usr/local/bin/KsMedia"},
    };
    for (const Case &c : cases) {
        folders.appdir = c.appdir;
        folders.configdir = c.configdir;
        folders.programpath = c.programpath;
        EXPECT_EQ(Role(c.product).SpeechMediaFolders(), c.expected) << c.name;
    }
}

TEST_F(SpeechRoleTest, FolderOfOtherLetterCaseIsNotReadTwiceNorAsASecondFolder) {
    // On this file system the two spellings are two folders: only the media root's is read.
    WritePng(box / "Media/KsMedia/cat_1.png", Qt::red);
    WritePng(box / "MEDIA/KsMedia/dog_1.png", Qt::blue);
    folders.appdir = box / "Media/";
    folders.configdir = box / "MEDIA/";
    TMainSpeech &speech = Role(NyProduct::Tindrel);
    speech.CreateWordVoicer();
    speech.InitSpeechRecognition();
    EXPECT_EQ(*speech.Voicer()->GetWorder()->GetWords(), (NyStrSetT{"cat"}));

    folders.configdir = box / "Other/";
    WritePng(box / "Other/KsMedia/dog_1.png", Qt::blue);
    speech.InitSpeechRecognition();
    EXPECT_EQ(*speech.Voicer()->GetWorder()->GetWords(), (NyStrSetT{"cat", "dog"}));
}

TEST_F(SpeechRoleTest, WordOrLetterAbandonsTheScreenBeingComposed) {
    TMainSpeech &speech = Role(NyProduct::Tindrel);
    speech.CreateWordVoicer();
    for (const bool building : {false, true}) {
        scene.scenebuilding = building;
        scene.abortscenecreation = false;
        word->imagelist.CreateEntry("/old/ball_1.png");
        NyStrSetT none;
        speech.ScheduleImageWords("Mouse", &none, &none);
        EXPECT_EQ(scene.abortscenecreation, building);
        EXPECT_EQ(word->currentword, "Mouse");
        EXPECT_EQ(word->imagelist.GetCount(), 0) << "a word without pictures empties the catalogue";
    }
    EXPECT_EQ(host.advances, 2);
}

TEST_F(SpeechRoleTest, WordWithoutSoundsLeavesThePlayerAlone) {
    TMainSpeech &speech = Role(NyProduct::Tindrel);
    speech.CreateWordVoicer();
    const std::string a = box.WriteFile("m/a_1.png", "picture"), b = box.WriteFile("m/b_1.png", "picture");
    NyStrSetT pictures{b, a};
    NyStrSetT sounds;
    speech.OnTNyWordVoicerWordTrigger("Ant", &pictures, &sounds);
    EXPECT_EQ(word->currentword, "Ant");
    EXPECT_EQ(ImagePaths(*word), (std::vector<std::string>{a, b}));
    EXPECT_FALSE(speech.Sound().soundready);
    EXPECT_TRUE(speech.Voicer()->LastPickedEntry().empty());
}

// ---------------------------------------------------------------------------------------------------------
// The real main form

// The sandbox media root holds cat (two pictures, two short sounds), car (a long sound), elephant and a
// word whose sound file is garbage.
class MainSpeechTest : public ::testing::Test {
  protected:
    MainSpeechTest()
        : home_("HOME", box / "home"), config_("XDG_CONFIG_HOME", box / "home/.config"),
          data_("XDG_DATA_HOME", box / "home/.local/share"), dirs_("XDG_CONFIG_DIRS", box / "etc"),
          cwd_(fs::current_path()) {
        registrystore::SetStoreFileForTests(box / "registry.ini");
        box.WriteFile("prog/Tindrel", "program");
        box.WriteFile("prog/Solvane", "program");
        WritePng(box / "prog/KsMedia/Animals/cat_2.png", Qt::green);
        WritePng(box / "prog/KsMedia/Animals/cat_1.png", Qt::red);
        box.WriteFile("prog/KsMedia/Animals/cat_1.wav", SineWav(0.2));
        box.WriteFile("prog/KsMedia/Animals/cat_2.wav", SineWav(0.2));
        WritePng(box / "prog/KsMedia/Animals/Elephant_1.png", Qt::gray);
        box.WriteFile("prog/KsMedia/Animals/elephant_1.wav", SineWav(0.2));
        WritePng(box / "prog/KsMedia/Vehicles/car_1.png", Qt::blue);
        box.WriteFile("prog/KsMedia/Vehicles/car_1.wav", SineWav(20));
        WritePng(box / "prog/KsMedia/Broken/bad_1.png", Qt::black);
        box.WriteFile("prog/KsMedia/Broken/bad_1.wav", "RIFF but no sound at all");
        options.SetChecked(nyoption::GroupBoxMonitorSplitting, false);
        options.SetChecked(nyoption::CheckBoxShowSpeechInstructionsOnStart, false);
    }
    ~MainSpeechTest() override {
        registrystore::ClearStoreFileForTests();
        fs::current_path(cwd_);
    }

    std::unique_ptr<TMainForm> Start(const NyBranding &branding = kTindrel) {
        const std::string program = box / (std::string("prog/") + branding.title);
        auto form = std::make_unique<TMainForm>(branding, NyStartInfo{program, {}}, windows, messages);
        form->SetMillisecondClock([this] { return now; });
        form->SetQuitHandler([] {});
        if (form->IsExitRequested())
            return form;
        form->SetOptionsForm(branding.product == NyProduct::Tindrel ? &options : &solvaneOptions);
        form->Speech().SetRecoContextFactory(recoFactory);
        if (workerSettings)
            form->Speech().SetRecoSettings(*workerSettings);
        form->StartupAfterFormsCreated();
        // The recogniser would wait for the first screen; these tests want it at once.
        if (startRecogniser)
            form->Speech().StartRecogniser();
        return form;
    }

    bool startRecogniser = true;
    // Set: Tindrel's recogniser is prepared on a worker thread with these settings, as in the programs.
    std::optional<NyRecoSettings> workerSettings;

    std::string Media(const std::string &relative) const { return box / ("prog/KsMedia/" + relative); }

    void TypeLetter(TMainForm &form, Qt::Key key) { QTest::keyClick(&form, key); }

    SandBoxDir box;
    testsupport::FreshDecodePool pool_;
    ScopedEnv home_, config_, data_, dirs_;
    ScopedEnv driver_{"SDL_AUDIODRIVER", "dummy"};
    fs::path cwd_;
    NyX11WindowSystem windows;
    FakeMessages messages;
    TOptionsForm options{NyProduct::Tindrel};
    TOptionsForm solvaneOptions{NyProduct::Solvane};
    int64_t now = 0;
    // The recogniser of the forms Start makes: the speech layer's, decoding only when a test pumps it.
    NyRecoContextFactory recoFactory = [] {
        NyRecoSettings settings;
        settings.pumpIntervalMs = 0;
        return std::make_unique<NyRecoContext>(settings);
    };
};

struct LetterCase {
    const char *name;
    Qt::Key key;   // typed on the form; Qt::Key_unknown: small letter code handed to the role
    bool pickLast; // the scripted draw: the last candidate, else the first
    const char *text;
    std::vector<std::string> pictures; // under the media folder
    const char *sound;
};

void PrintTo(const LetterCase &c, std::ostream *os) {
    *os << c.name;
}

class LetterKey : public MainSpeechTest, public ::testing::WithParamInterface<LetterCase> {};

TEST_P(LetterKey, ShowsALetterWordAndPlaysItsSound) {
    const LetterCase &c = GetParam();
    auto form = Start();
    std::vector<std::pair<int, int>> draws;
    form->Speech().SetRandomSource([&](int lo, int hi) {
        draws.emplace_back(lo, hi);
        return c.pickLast ? hi : lo;
    });
    if (c.key == Qt::Key_unknown)
        form->Speech().HandleSpeechKeyPress('c');
    else
        TypeLetter(*form, c.key);

    // Two candidates, car and cat, whatever the letter's case.
    EXPECT_EQ(draws, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(form->Word().currentword, c.text);
    std::vector<std::string> expected;
    for (const std::string &p : c.pictures)
        expected.push_back(Media(p));
    EXPECT_EQ(ImagePaths(form->Word()), expected);
    EXPECT_EQ(std::vector<std::string>(form->Word().wordpictures.begin(), form->Word().wordpictures.end()),
              expected);
    EXPECT_TRUE(form->TimerScreenAdvance().Enabled());
    EXPECT_EQ(form->TimerScreenAdvance().Interval(), 5);

    const std::string played = form->Speech().Voicer()->LastPickedEntry();
    EXPECT_TRUE(played.starts_with(Media(c.sound))) << played;
    EXPECT_TRUE(form->Speech().MediaPlayer()->IsPlaying());
    EXPECT_FALSE(form->Speech().Sound().soundfinished);
    EXPECT_TRUE(form->Speech().IsBusySpeaking(false));
}

INSTANTIATE_TEST_SUITE_P(Cases, LetterKey,
                         ::testing::ValuesIn(std::vector<LetterCase>{
                             {"CapitalFirstCandidate",
                              Qt::Key_C,
                              false,
                              "C\nIS FOR\nCAR",
                              {"Vehicles/car_1.png"},
                              "Vehicles/car_1"},
                             {"CapitalLastCandidate",
                              Qt::Key_C,
                              true,
                              "C\nIS FOR\nCAT",
                              {"Animals/cat_1.png", "Animals/cat_2.png"},
                              "Animals/cat_"},
                             {"SmallLetterCode",
                              Qt::Key_unknown,
                              true,
                              "C\nIS FOR\nCAT",
                              {"Animals/cat_1.png", "Animals/cat_2.png"},
                              "Animals/cat_"},
                         }),
                         [](const ::testing::TestParamInfo<LetterCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(MainSpeechTest, TheEndOfTheSoundIsReported) {
    auto form = Start();
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    now = 4000;
    TypeLetter(*form, Qt::Key_C); // cat, a short sound
    ASSERT_FALSE(form->Speech().Sound().soundfinished);
    now = 4321;
    ASSERT_TRUE(WaitFor([&] { return form->Speech().Sound().soundfinished; }));
    EXPECT_EQ(form->Speech().Sound().soundfinishtime, 4321);
    EXPECT_FALSE(form->Speech().MediaPlayer()->IsPlaying());
}

TEST_F(MainSpeechTest, LetterWithoutAKnownWordChangesNothing) {
    auto form = Start();
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    TypeLetter(*form, Qt::Key_C);
    const std::string text = form->Word().currentword;
    const std::vector<std::string> pictures = ImagePaths(form->Word());
    const NySoundTag sound = form->Speech().MediaPlayer()->CurrentTag();
    form->TimerScreenAdvance().SetEnabled(false);

    // No word begins with x; the keypad's 5 has the code of a small e but is no letter.
    TypeLetter(*form, Qt::Key_X);
    QTest::keyClick(form.get(), Qt::Key_5, Qt::KeypadModifier);
    EXPECT_EQ(form->Word().currentword, text);
    EXPECT_EQ(ImagePaths(form->Word()), pictures);
    EXPECT_FALSE(form->TimerScreenAdvance().Enabled());
    EXPECT_EQ(form->Speech().MediaPlayer()->CurrentTag(), sound);
}

TEST_F(MainSpeechTest, AWordWhosePicturesAllFailedChangesNothing) {
    // "ball" has one picture, and it is no picture at all; once it failed to decode, the word
    // leaves the screen as it is, while "bad" beside it still shows.
    const std::string ball = box.WriteFile("prog/KsMedia/Toys/ball_1.png", "not a picture, only text");
    ASSERT_EQ(RequestDecode(ball, 0, 0)->Wait(), nullptr);
    auto form = Start();
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    TypeLetter(*form, Qt::Key_C);
    const std::string text = form->Word().currentword;
    const std::vector<std::string> pictures = ImagePaths(form->Word());
    form->TimerScreenAdvance().SetEnabled(false);

    TypeLetter(*form, Qt::Key_B); // the last of bad and ball
    EXPECT_EQ(form->Word().currentword, text);
    EXPECT_EQ(ImagePaths(form->Word()), pictures);
    EXPECT_FALSE(form->TimerScreenAdvance().Enabled());

    form->Speech().SetRandomSource([](int lo, int) { return lo; });
    TypeLetter(*form, Qt::Key_B);
    EXPECT_EQ(form->Word().currentword, "B\nIS FOR\nBAD");
}

TEST_F(MainSpeechTest, LetterWhileASoundPlaysChangesTheScreenButPlaysNothing) {
    auto form = Start();
    form->Speech().SetRandomSource([](int lo, int) { return lo; });
    TypeLetter(*form, Qt::Key_C); // car, a long sound
    ASSERT_TRUE(form->Speech().MediaPlayer()->IsPlaying());
    const NySoundTag carSound = form->Speech().MediaPlayer()->CurrentTag();

    TypeLetter(*form, Qt::Key_E);
    EXPECT_EQ(form->Word().currentword, "E\nIS FOR\nELEPHANT");
    EXPECT_EQ(ImagePaths(form->Word()), (std::vector<std::string>{Media("Animals/Elephant_1.png")}));
    EXPECT_EQ(form->Speech().MediaPlayer()->CurrentTag(), carSound) << "the car's sound goes on";
    EXPECT_TRUE(form->Speech().MediaPlayer()->IsPlaying());
    // The pick is remembered although nothing played.
    EXPECT_EQ(form->Speech().Voicer()->LastPickedEntry(), Media("Animals/elephant_1.wav"));
}

// A heard word is held back while a sound plays and for 1000 ms after the player was readied at
// start-up or a sound ended; a word held back changes nothing at all.
struct QuietCase {
    const char *name;
    bool afterSound; // the quiet time counts from the end of a sound, else from the start-up
    int64_t elapsed;
    bool accepted;
};

void PrintTo(const QuietCase &c, std::ostream *os) {
    *os << c.name;
}

class HeardWord : public MainSpeechTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(HeardWord, IsHeldBackDuringTheQuietTime) {
    const QuietCase &c = GetParam();
    now = 10000;
    auto form = Start();
    ASSERT_TRUE(form->Speech().Sound().soundready) << "readied by the start-up";
    TNyWordVoicer *voicer = form->Speech().Voicer();
    int64_t quietFrom = 10000;
    if (c.afterSound) {
        now = 11000;
        voicer->TriggerWord("cat");
        ASSERT_FALSE(form->Speech().Sound().soundfinished);
        now = quietFrom = 20000;
        ASSERT_TRUE(WaitFor([&] { return form->Speech().Sound().soundfinished; }));
    }
    const std::string textBefore = form->Word().currentword;
    const NyStrSetT picturesBefore = form->Word().wordpictures;
    const std::string pickBefore = voicer->LastPickedEntry();
    form->TimerScreenAdvance().SetEnabled(false);

    now = quietFrom + c.elapsed;
    voicer->TriggerWord("Car");
    if (c.accepted) {
        EXPECT_EQ(form->Word().currentword, "Car") << "a heard word is shown as heard";
        EXPECT_EQ(ImagePaths(form->Word()), (std::vector<std::string>{Media("Vehicles/car_1.png")}));
        EXPECT_TRUE(form->TimerScreenAdvance().Enabled());
        EXPECT_EQ(voicer->LastPickedEntry(), Media("Vehicles/car_1.wav"));
        EXPECT_TRUE(form->Speech().MediaPlayer()->IsPlaying());
    } else {
        EXPECT_EQ(form->Word().currentword, textBefore);
        EXPECT_EQ(form->Word().wordpictures, picturesBefore);
        EXPECT_FALSE(form->TimerScreenAdvance().Enabled());
        EXPECT_EQ(voicer->LastPickedEntry(), pickBefore);
        EXPECT_FALSE(form->Speech().MediaPlayer()->IsPlaying());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeardWord,
                         ::testing::ValuesIn(std::vector<QuietCase>{
                             {"JustAfterStartup", false, 999, false},
                             {"OneSecondAfterStartup", false, 1000, true},
                             {"JustAfterASound", true, 999, false},
                             {"OneSecondAfterASound", true, 1000, true},
                         }),
                         [](const ::testing::TestParamInfo<QuietCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(MainSpeechTest, HeardWordWhileASoundPlaysIsDropped) {
    auto form = Start();
    now = 5000;
    form->Speech().Voicer()->TriggerWord("car"); // a long sound
    ASSERT_TRUE(form->Speech().MediaPlayer()->IsPlaying());
    form->TimerScreenAdvance().SetEnabled(false);
    now = 60000;
    form->Speech().Voicer()->TriggerWord("cat");
    EXPECT_EQ(form->Word().currentword, "car");
    EXPECT_EQ(ImagePaths(form->Word()), (std::vector<std::string>{Media("Vehicles/car_1.png")}));
    EXPECT_FALSE(form->TimerScreenAdvance().Enabled());
    EXPECT_EQ(form->Speech().Voicer()->LastPickedEntry(), Media("Vehicles/car_1.wav"));
}

TEST_F(MainSpeechTest, PickedSoundsAlternateBetweenAWordsTwoSounds) {
    auto form = Start();
    std::vector<std::string> picks;
    for (int i = 0; i < 6; ++i) {
        now += 5000;
        form->Speech().Voicer()->TriggerWord("cat");
        picks.push_back(form->Speech().Voicer()->LastPickedEntry());
        ASSERT_TRUE(WaitFor([&] { return form->Speech().Sound().soundfinished; }));
    }
    for (size_t i = 1; i < picks.size(); ++i)
        EXPECT_NE(picks[i], picks[i - 1]) << i;
    EXPECT_TRUE(picks[0] == Media("Animals/cat_1.wav") || picks[0] == Media("Animals/cat_2.wav"));
}

struct SoundSwitchCase {
    const char *name;
    bool recognition;
    bool speakWords;
    bool readiedAtStartup;
    bool plays;
};

void PrintTo(const SoundSwitchCase &c, std::ostream *os) {
    *os << c.name;
}

class SoundSwitches : public MainSpeechTest, public ::testing::WithParamInterface<SoundSwitchCase> {};

TEST_P(SoundSwitches, DecideWhetherTheLetterPlaysAndWhenThePlayerIsReadied) {
    const SoundSwitchCase &c = GetParam();
    options.SetChecked(nyoption::CheckBoxEnableSpeechRecognition, c.recognition);
    options.SetChecked(nyoption::CheckBoxSpeakWords, c.speakWords);
    auto form = Start();
    EXPECT_EQ(form->Speech().Sound().soundready, c.readiedAtStartup);
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    TypeLetter(*form, Qt::Key_C);
    // The screen follows the letter either way.
    EXPECT_EQ(form->Word().currentword, "C\nIS FOR\nCAT");
    EXPECT_EQ(form->Speech().MediaPlayer()->IsPlaying(), c.plays);
    EXPECT_EQ(form->Speech().Sound().soundready, c.readiedAtStartup || c.plays);
    EXPECT_EQ(form->Speech().Voicer()->LastPickedEntry().empty(), !c.speakWords)
        << "picked only to be played";
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundSwitches,
                         ::testing::ValuesIn(std::vector<SoundSwitchCase>{
                             {"Defaults", true, true, true, true},
                             {"RecognitionOffFirstLetterReadiesThePlayer", false, true, false, true},
                             {"SpeakWordsOff", true, false, true, false},
                             {"BothOff", false, false, false, false},
                         }),
                         [](const ::testing::TestParamInfo<SoundSwitchCase> &info) {
                             return std::string(info.param.name);
                         });

TEST_F(MainSpeechTest, SoundThatDoesNotStartLeavesThePlayerIdle) {
    auto form = Start();
    now = 3000;
    TypeLetter(*form, Qt::Key_B); // bad: its sound file is garbage
    EXPECT_EQ(form->Word().currentword, "B\nIS FOR\nBAD");
    EXPECT_EQ(form->Speech().Voicer()->LastPickedEntry(), Media("Broken/bad_1.wav"));
    EXPECT_FALSE(form->Speech().MediaPlayer()->IsPlaying());
    EXPECT_TRUE(form->Speech().Sound().soundfinished);
    EXPECT_FALSE(form->Speech().IsBusySpeaking(true));

    // Heard words and their sounds still get through.
    form->Speech().Voicer()->TriggerWord("car");
    EXPECT_EQ(form->Word().currentword, "car");
    EXPECT_TRUE(form->Speech().MediaPlayer()->IsPlaying());
}

TEST_F(MainSpeechTest, WordsAndLettersAfterShutdownAreIgnored) {
    auto form = Start();
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    now = 2000;
    TypeLetter(*form, Qt::Key_C); // cat: its end is reported after the shutdown
    ASSERT_FALSE(form->Speech().Sound().soundfinished);
    form->RequestExit();
    ASSERT_TRUE(form->Life().shutdowndone);
    EXPECT_EQ(form->Speech().Voicer(), nullptr);

    form->TimerScreenAdvance().SetEnabled(false);
    NyStrSetT pictures{Media("Vehicles/car_1.png")};
    NyStrSetT sounds{Media("Vehicles/car_1.wav")};
    now = 50000;
    form->Speech().OnTNyWordVoicerWordTrigger("car", &pictures, &sounds);
    form->Speech().HandleSpeechKeyPress('E');
    EXPECT_EQ(form->Word().currentword, "C\nIS FOR\nCAT");
    EXPECT_FALSE(form->TimerScreenAdvance().Enabled());
    // The end report still queued for the cat's sound is harmless.
    ASSERT_TRUE(WaitFor([&] { return form->Speech().Sound().soundfinished; }));
    EXPECT_EQ(form->Word().currentword, "C\nIS FOR\nCAT");
}

TEST_F(MainSpeechTest, WordsComeFromBothMediaFoldersAndEveryApplyLoadsAfresh) {
    auto form = Start();
    const std::string userPicture = form->Folders().configdir + "KsMedia/dog_1.png";
    WritePng(userPicture, Qt::yellow);
    TypeLetter(*form, Qt::Key_D);
    EXPECT_TRUE(form->Word().currentword.empty()) << "not known before the options are applied";

    form->ApplyOptions();
    TypeLetter(*form, Qt::Key_D);
    EXPECT_EQ(form->Word().currentword, "D\nIS FOR\nDOG");
    EXPECT_EQ(ImagePaths(form->Word()), (std::vector<std::string>{userPicture}));

    // A picture taken away is gone after the next apply, and with it its word.
    fs::remove(userPicture);
    fs::remove(Media("Animals/cat_1.png"));
    form->ApplyOptions();
    form->WordState().currentword.clear();
    TypeLetter(*form, Qt::Key_D);
    EXPECT_TRUE(form->Word().currentword.empty()) << "dog is no longer known";
    NyStrSetT pictures;
    form->Speech().Voicer()->GetWorder()->FindMatchingEntriesByWord("cat", pictures, nullptr);
    EXPECT_EQ(pictures, (NyStrSetT{Media("Animals/cat_2.png")}));
}

TEST_F(MainSpeechTest, NextScreenShowsTheLetterTextAndTheWordsPictures) {
    auto form = Start();
    form->show();
    ASSERT_TRUE(WaitFor([&] { return !form->Life().rebuildpending && !form->Scene().scenebuilding; }));
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    TypeLetter(*form, Qt::Key_C);
    ASSERT_TRUE(WaitFor([&] {
        return !form->TimerScreenAdvance().Enabled() && !form->Scene().scenebuilding &&
               !form->Show().Frames().empty();
    }));

    std::vector<std::string> texts;
    std::vector<std::string> pictures;
    for (const auto &panel : form->Show().Frames()) {
        if (auto *text = dynamic_cast<TQuoteFrame *>(panel.get()))
            texts.push_back(text->ShownText());
        else if (auto *picture = dynamic_cast<TImageFrame *>(panel.get()))
            pictures.push_back(picture->Path());
    }
    ASSERT_FALSE(texts.empty());
    for (const std::string &text : texts)
        EXPECT_EQ(text, "C\nIS FOR\nCAT");
    ASSERT_FALSE(pictures.empty());
    for (const std::string &picture : pictures)
        EXPECT_TRUE(picture == Media("Animals/cat_1.png") || picture == Media("Animals/cat_2.png"))
            << picture;
}

TEST_F(MainSpeechTest, SolvaneShowsLetterWordsWithoutSoundAndHearsWithoutQuietTime) {
    auto form = Start(kSolvane);
    ASSERT_FALSE(form->IsExitRequested());
    EXPECT_EQ(form->Speech().MediaPlayer(), nullptr);
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    TypeLetter(*form, Qt::Key_C);
    EXPECT_EQ(form->Word().currentword, "C\nIS FOR\nCAT");
    EXPECT_EQ(ImagePaths(form->Word()),
              (std::vector<std::string>{Media("Animals/cat_1.png"), Media("Animals/cat_2.png")}));
    EXPECT_TRUE(form->Word().wordsounds.empty());
    EXPECT_TRUE(form->Speech().Voicer()->LastPickedEntry().empty());

    // Heard at once, right after the start-up.
    form->Speech().Voicer()->TriggerWord("Car");
    EXPECT_EQ(form->Word().currentword, "Car");
    EXPECT_EQ(ImagePaths(form->Word()), (std::vector<std::string>{Media("Vehicles/car_1.png")}));
}

TEST_F(MainSpeechTest, SolvaneReadsTheFolderOfItsProgramFileNotTheMediaRoot) {
    // Started from a folder without media: the media root is the recorded install location.
    box.WriteFile("bin/Solvane", "program");
    box.WriteFile("registry.ini", "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Solvane_is1]\n"
                                  "InstallLocation=" +
                                      box / "prog" + "\n");
    auto form =
        std::make_unique<TMainForm>(kSolvane, NyStartInfo{box / "bin/Solvane", {}}, windows, messages);
    form->SetQuitHandler([] {});
    ASSERT_FALSE(form->IsExitRequested());
    ASSERT_EQ(form->Folders().appdir, box / "prog/");
    form->SetOptionsForm(&solvaneOptions);
    form->StartupAfterFormsCreated();
    EXPECT_EQ(form->Speech().Voicer()->GetWorder()->GetWordCount(), 0);
    TypeLetter(*form, Qt::Key_C);
    EXPECT_TRUE(form->Word().currentword.empty());
}

// The whole road on the sample media that ships with the programs.
TEST_F(MainSpeechTest, SampleMediaLetterCShowsAndSaysACWord) {
    fs::remove_all(box / "prog/KsMedia");
    fs::create_directory_symlink(NY_SAMPLE_MEDIA_DIR, box / "prog/KsMedia");
    auto form = Start();
    ASSERT_FALSE(form->IsExitRequested());
    TypeLetter(*form, Qt::Key_C);

    const std::string text = form->Word().currentword;
    ASSERT_TRUE(text.starts_with("C\nIS FOR\nC")) << text;
    const std::string chosen = text.substr(std::string("C\nIS FOR\n").size());
    NyStrSetT pictures, sounds;
    form->Speech().Voicer()->GetWorder()->FindMatchingEntriesByWord(chosen, pictures, &sounds);
    ASSERT_FALSE(pictures.empty()) << chosen;
    EXPECT_EQ(ImagePaths(form->Word()), std::vector<std::string>(pictures.begin(), pictures.end()));
    for (const std::string &p : ImagePaths(form->Word()))
        EXPECT_TRUE(p.starts_with(form->Folders().appdir + "KsMedia/")) << p;
    ASSERT_FALSE(sounds.empty()) << chosen;
    EXPECT_EQ(sounds.count(form->Speech().Voicer()->LastPickedEntry()), 1u);
    EXPECT_TRUE(form->Speech().MediaPlayer()->IsPlaying());
    ASSERT_TRUE(WaitFor([&] { return form->Speech().Sound().soundfinished; }));
}

// ---------------------------------------------------------------------------------------------------------
// Speech start-up and recognition

std::string Recording(const std::string &name) {
    return std::string(NY_SPEECH_DATA_DIR) + "/known/" + name + ".wav";
}

// Pumps the form's recogniser until done; the word timer and the screens run in between. False after
// 15 seconds.
bool PumpUntil(TMainForm &form, const std::function<bool()> &done) {
    return QTest::qWaitFor(
        [&] {
            if (NyRecoContext *context = form.Speech().RecoContext())
                context->Pump();
            return done();
        },
        testsupport::Patience(15000));
}

// The texts and the pictures of the panels on show.
void ShownPanels(TMainForm &form, std::vector<std::string> &texts, std::vector<std::string> &pictures) {
    for (const auto &panel : form.Show().Frames()) {
        if (auto *text = dynamic_cast<TQuoteFrame *>(panel.get()))
            texts.push_back(text->ShownText());
        else if (auto *picture = dynamic_cast<TImageFrame *>(panel.get()))
            pictures.push_back(picture->Path());
    }
}

TEST_F(MainSpeechTest, StartUpBuildsTheGrammarAndListensAtItsEnd) {
    auto form = Start();
    TNyWordVoicer *voicer = form->Speech().Voicer();
    ASSERT_NE(form->Speech().RecoContext(), nullptr);
    EXPECT_TRUE(voicer->HasLoadedGrammar());
    EXPECT_TRUE(voicer->IsListening());
    ASSERT_NE(voicer->WordTimer(), nullptr);
    EXPECT_EQ(voicer->WordTimer()->Interval(), 400);
    EXPECT_TRUE(messages.shown.empty());

    // The voicer's messages reach the form's message hook, never a box of their own.
    float engine = 0;
    int32_t actual = 0;
    EXPECT_FALSE(voicer->GetRecognizedText(nullptr, engine, actual));
    EXPECT_EQ(messages.shown, std::vector<std::string>{"NULL pinfo"});
}

// A slow recogniser (a model load that takes its time) does not hold the first screen back, and the
// grammar listens the moment it is built.
TEST_F(MainSpeechTest, FirstScreenComesBeforeTheRecogniserWhichListensOnceBuilt) {
    startRecogniser = false;
    TMainForm *started = nullptr;
    int made = 0;
    bool screenUpWhenMade = false;
    recoFactory = [&]() -> std::unique_ptr<NyRecoContext> {
        ++made;
        screenUpWhenMade = started && !started->Life().rebuildpending && !started->Show().Frames().empty();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        NyRecoSettings settings;
        settings.pumpIntervalMs = 0;
        return std::make_unique<NyRecoContext>(settings);
    };
    auto form = Start();
    started = form.get();
    ASSERT_FALSE(form->IsExitRequested());
    EXPECT_EQ(made, 0) << "nothing of the recogniser before the first screen";
    EXPECT_TRUE(form->Speech().IsRecogniserPending());
    EXPECT_FALSE(form->Speech().Voicer()->HasLoadedGrammar());
    // Letters are answered meanwhile.
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    TypeLetter(*form, Qt::Key_C);
    EXPECT_EQ(form->Word().currentword, "C\nIS FOR\nCAT");

    form->show();
    ASSERT_TRUE(WaitFor([&] { return form->Speech().Voicer()->HasLoadedGrammar(); }));
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(screenUpWhenMade);
    EXPECT_FALSE(form->Speech().IsRecogniserPending());
    EXPECT_TRUE(form->Speech().Voicer()->IsListening());
    EXPECT_TRUE(messages.shown.empty());

    // Heard at once (once the letter's sound is over).
    ASSERT_TRUE(WaitFor([&] { return form->Speech().Sound().soundfinished; }));
    now = 100000;
    form->Speech().RecoContext()->SetAudioInput(std::make_unique<NyWavFileSource>(Recording("cat_slt")));
    ASSERT_TRUE(PumpUntil(*form, [&] { return form->Word().currentword == "cat"; }));
}

// Switched off before the first screen: the held-back start never makes the recogniser.
TEST_F(MainSpeechTest, RecognitionSwitchedOffBeforeTheFirstScreenDropsTheHeldBackStart) {
    startRecogniser = false;
    int made = 0;
    recoFactory = [&made]() -> std::unique_ptr<NyRecoContext> {
        ++made;
        throw NyRecoError("no speech model");
    };
    auto form = Start();
    ASSERT_TRUE(form->Speech().IsRecogniserPending());
    options.SetChecked(nyoption::CheckBoxEnableSpeechRecognition, false);
    form->ApplyOptions();
    EXPECT_FALSE(form->Speech().IsRecogniserPending());
    form->show();
    ASSERT_TRUE(WaitFor([&] { return !form->Life().rebuildpending && !form->Scene().scenebuilding; }));
    EXPECT_FALSE(form->Speech().IsRecogniserPending());
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(form->Speech().Voicer()->IsListening());
}

TEST_F(MainSpeechTest, RecognitionSwitchedOffNeverStartsTheRecogniser) {
    options.SetChecked(nyoption::CheckBoxEnableSpeechRecognition, false);
    int made = 0;
    recoFactory = [&made]() -> std::unique_ptr<NyRecoContext> {
        ++made;
        throw NyRecoError("no speech model");
    };
    auto form = Start();
    form->ApplyOptions();
    EXPECT_EQ(made, 0);
    EXPECT_TRUE(messages.shown.empty()) << "no warning";
    EXPECT_FALSE(form->Speech().Voicer()->IsListening());
    EXPECT_FALSE(form->Speech().Voicer()->HasLoadedGrammar());
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    TypeLetter(*form, Qt::Key_C);
    EXPECT_EQ(form->Word().currentword, "C\nIS FOR\nCAT");
}

TEST_F(MainSpeechTest, RecogniserThatCannotStartIsWarnedAboutOnceAndHeardOnceItStarts) {
    bool canStart = false;
    recoFactory = [&canStart]() -> std::unique_ptr<NyRecoContext> {
        if (!canStart)
            throw NyRecoError("Cannot read the speech model in /usr/share/pocketsphinx/model/en-us/en-us");
        NyRecoSettings settings;
        settings.pumpIntervalMs = 0;
        return std::make_unique<NyRecoContext>(settings);
    };
    auto form = Start();
    ASSERT_FALSE(form->IsExitRequested());
    EXPECT_EQ(messages.shown, std::vector<std::string>{kSpeechRecognitionWarning});
    const std::string warning = kSpeechRecognitionWarning;
    EXPECT_EQ(warning.find("Microsoft"), std::string::npos);
    EXPECT_NE(warning.find("pocketsphinx-en-us"), std::string::npos);
    EXPECT_EQ(warning.find('\r'), std::string::npos);
    EXPECT_FALSE(form->Speech().Sound().soundready) << "the player is readied only after a good rebuild";

    // Letters still work, and a second apply that fails again says nothing.
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    TypeLetter(*form, Qt::Key_C);
    EXPECT_EQ(form->Word().currentword, "C\nIS FOR\nCAT");
    form->ApplyOptions();
    EXPECT_EQ(messages.shown.size(), 1u);

    // The failure did not switch listening off for good: the first rebuild that succeeds is heard.
    canStart = true;
    form->ApplyOptions();
    EXPECT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(form->Speech().Voicer()->HasLoadedGrammar());
    EXPECT_TRUE(form->Speech().Voicer()->IsListening());
    EXPECT_TRUE(form->Speech().Sound().soundready);
}

// Prepared on a worker thread: letters are answered meanwhile, and words reloaded while it runs (an
// apply of the options) are the words the recogniser ends with.
TEST_F(MainSpeechTest, RecogniserPreparedOnAWorkerEndsWithTheNewestWords) {
    NyRecoSettings settings;
    settings.pumpIntervalMs = 0;
    workerSettings = settings;
    auto form = Start();
    ASSERT_TRUE(form->Speech().IsRecogniserPending()) << "the worker's result comes through the event loop";
    EXPECT_EQ(form->Speech().RecoContext(), nullptr);
    const std::string userPicture = form->Folders().configdir + "KsMedia/banana_1.png";
    WritePng(userPicture, Qt::yellow);
    form->ApplyOptions();
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    TypeLetter(*form, Qt::Key_B);
    EXPECT_EQ(form->Word().currentword, "B\nIS FOR\nBANANA");

    ASSERT_TRUE(WaitFor([&] { return !form->Speech().IsRecogniserPending(); }));
    NyRecoContext *context = form->Speech().RecoContext();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(form->Speech().Voicer()->HasLoadedGrammar());
    EXPECT_TRUE(form->Speech().Voicer()->IsListening());
    EXPECT_TRUE(messages.shown.empty());
    now = 100000;
    form->WordState().currentword.clear();
    context->SetAudioInput(std::make_unique<NyWavFileSource>(Recording("banana_slt")));
    ASSERT_TRUE(PumpUntil(*form, [&] { return !form->Word().currentword.empty(); }));
    EXPECT_EQ(form->Word().currentword, "banana");
}

// The worker prepares from the start-up on, beside the first screen; what it made reaches the GUI
// thread (grammars, listening, a warning) only once the first screen is up.
TEST_F(MainSpeechTest, WorkerPreparesBeforeTheFirstScreenAndIsTakenAfterIt) {
    struct Case {
        const char *name;
        bool canStart;
    };
    for (const Case &c : {Case{"prepared", true}, Case{"cannot start", false}}) {
        SCOPED_TRACE(c.name);
        messages.shown.clear();
        startRecogniser = false;
        NyRecoSettings settings;
        settings.pumpIntervalMs = 0;
        if (!c.canStart)
            settings.decoder.modelDir = box / "no-model";
        workerSettings = settings;
        auto form = Start();
        ASSERT_TRUE(form->Speech().IsPreparing()) << "started with the word index, not with the screen";
        // Only the worker's hand-back is delivered, so the first screen cannot come meanwhile.
        for (int i = 0; i < 1000 && form->Speech().IsPreparing(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        }
        ASSERT_FALSE(form->Speech().IsPreparing());
        ASSERT_TRUE(form->Show().Frames().empty()) << "no first screen yet";
        EXPECT_TRUE(form->Speech().IsRecogniserPending());
        EXPECT_EQ(form->Speech().RecoContext(), nullptr);
        EXPECT_FALSE(form->Speech().Voicer()->HasLoadedGrammar());
        EXPECT_TRUE(messages.shown.empty()) << "nothing said over the first screen";

        form->show();
        ASSERT_TRUE(WaitFor([&] { return !form->Speech().IsRecogniserPending(); }));
        if (!c.canStart) {
            EXPECT_EQ(messages.shown, std::vector<std::string>{kSpeechRecognitionWarning});
            EXPECT_EQ(form->Speech().RecoContext(), nullptr);
            continue;
        }
        EXPECT_TRUE(messages.shown.empty());
        NyRecoContext *context = form->Speech().RecoContext();
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(form->Speech().Voicer()->IsListening());
        ASSERT_TRUE(WaitFor([&] { return form->Speech().Sound().soundready; }));
        now = 100000;
        form->WordState().currentword.clear();
        context->SetAudioInput(std::make_unique<NyWavFileSource>(Recording("cat_slt")));
        ASSERT_TRUE(PumpUntil(*form, [&] { return !form->Word().currentword.empty(); }));
        EXPECT_EQ(form->Word().currentword, "cat");
    }
}

TEST_F(MainSpeechTest, RecogniserThatCannotStartOnTheWorkerIsWarnedAboutOnce) {
    NyRecoSettings settings;
    settings.pumpIntervalMs = 0;
    settings.decoder.modelDir = box / "no-model";
    workerSettings = settings;
    auto form = Start();
    ASSERT_TRUE(WaitFor([&] { return !form->Speech().IsRecogniserPending(); }));
    EXPECT_EQ(messages.shown, std::vector<std::string>{kSpeechRecognitionWarning});
    EXPECT_EQ(form->Speech().RecoContext(), nullptr);
    form->ApplyOptions();
    ASSERT_TRUE(WaitFor([&] { return !form->Speech().IsRecogniserPending(); }));
    EXPECT_EQ(messages.shown.size(), 1u);
    form->Speech().SetRandomSource([](int, int hi) { return hi; });
    TypeLetter(*form, Qt::Key_C);
    EXPECT_EQ(form->Word().currentword, "C\nIS FOR\nCAT");
}

TEST_F(MainSpeechTest, SolvaneRecogniserThatCannotStartEndsTheStartUpWithItsError) {
    recoFactory = []() -> std::unique_ptr<NyRecoContext> { throw NyRecoError("no speech model"); };
    const std::string program = box / "prog/Solvane";
    auto form = std::make_unique<TMainForm>(kSolvane, NyStartInfo{program, {}}, windows, messages);
    form->SetQuitHandler([] {});
    ASSERT_FALSE(form->IsExitRequested());
    form->SetOptionsForm(&solvaneOptions);
    form->Speech().SetRecoContextFactory(recoFactory);
    EXPECT_THROW(form->StartupAfterFormsCreated(), NyRecoError);
    EXPECT_TRUE(messages.shown.empty()) << "the program's entry shows the error, not the form";
    EXPECT_FALSE(form->TimerStuff().Enabled()) << "the start-up went no further";
}

TEST_F(MainSpeechTest, SolvaneListensAfterItsStartUp) {
    auto form = Start(kSolvane);
    EXPECT_TRUE(form->Speech().Voicer()->HasLoadedGrammar());
    EXPECT_TRUE(form->Speech().Voicer()->IsListening());
}

// A heard word takes the whole road: recording, speech layer, voicer and its word timer, word event,
// next screen and sound.
TEST_F(MainSpeechTest, HeardCatFillsTheScreensWithCatsAndPlaysTheCatSound) {
    auto form = Start();
    form->show();
    ASSERT_TRUE(WaitFor([&] { return !form->Life().rebuildpending && !form->Scene().scenebuilding; }));
    now = 100000; // past the quiet time that follows the start-up
    NyRecoContext *context = form->Speech().RecoContext();
    ASSERT_NE(context, nullptr);
    context->SetAudioInput(std::make_unique<NyWavFileSource>(Recording("cat_slt")));
    ASSERT_TRUE(PumpUntil(*form, [&] { return !form->Word().currentword.empty(); }));
    EXPECT_EQ(form->Word().currentword, "cat");
    EXPECT_EQ(ImagePaths(form->Word()),
              (std::vector<std::string>{Media("Animals/cat_1.png"), Media("Animals/cat_2.png")}));
    EXPECT_TRUE(form->Speech().Voicer()->LastPickedEntry().starts_with(Media("Animals/cat_")))
        << form->Speech().Voicer()->LastPickedEntry();

    ASSERT_TRUE(WaitFor([&] {
        return !form->TimerScreenAdvance().Enabled() && !form->Scene().scenebuilding &&
               !form->Show().Frames().empty();
    }));
    std::vector<std::string> texts, pictures;
    ShownPanels(*form, texts, pictures);
    ASSERT_FALSE(texts.empty());
    for (const std::string &text : texts)
        EXPECT_EQ(LowerAscii(text), "cat") << "the panel may change the letter case";
    ASSERT_FALSE(pictures.empty());
    for (const std::string &picture : pictures)
        EXPECT_TRUE(picture == Media("Animals/cat_1.png") || picture == Media("Animals/cat_2.png"))
            << picture;
}

TEST_F(MainSpeechTest, SwitchingRecognitionOffStopsListeningAndOnStartsItAgain) {
    auto form = Start();
    now = 100000;
    TNyWordVoicer *voicer = form->Speech().Voicer();
    ASSERT_TRUE(voicer->IsListening());

    options.SetChecked(nyoption::CheckBoxEnableSpeechRecognition, false);
    form->ApplyOptions();
    EXPECT_FALSE(voicer->IsListening());
    NyRecoContext *context = form->Speech().RecoContext();
    context->SetAudioInput(std::make_unique<NyWavFileSource>(Recording("cat_rms")));
    context->Pump();
    EXPECT_FALSE(context->IsAudioOpen()) << "nothing listens";
    EXPECT_EQ(voicer->CandidateKind(), TNyWordVoicer::kNoCandidate);
    EXPECT_FALSE(voicer->WordTimer()->Enabled());

    options.SetChecked(nyoption::CheckBoxEnableSpeechRecognition, true);
    form->ApplyOptions();
    EXPECT_TRUE(voicer->IsListening());
    now = 200000; // past the quiet time that follows the readying of the player
    context->SetAudioInput(std::make_unique<NyWavFileSource>(Recording("cat_rms")));
    ASSERT_TRUE(PumpUntil(*form, [&] { return !form->Word().currentword.empty(); }));
    EXPECT_EQ(form->Word().currentword, "cat");
}

// The default capture device, on SDL's disk driver reading a recording as raw 16 kHz samples.
TEST_F(MainSpeechTest, HeardThroughTheDefaultCaptureDevice) {
    std::vector<std::int16_t> samples;
    ASSERT_TRUE(NyLoadWavAs16kMono(Recording("cat_rms"), samples));
    const std::string raw = box.WriteFile(
        "capture.raw", std::string(reinterpret_cast<const char *>(samples.data()), samples.size() * 2));
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv input("SDL_DISKAUDIOFILEIN", raw);
    ScopedEnv output("SDL_DISKAUDIOFILE", box / "played.raw");
    auto form = Start();
    now = 100000;
    ASSERT_TRUE(PumpUntil(*form, [&] { return !form->Word().currentword.empty(); }));
    EXPECT_EQ(form->Word().currentword, "cat");
    EXPECT_TRUE(form->Speech().RecoContext()->IsAudioOpen());
}

} // namespace
