// The real Tindrel on an X server (run under Xvfb) with a photo folder where every file is its own word:
// the first screen comes while the recogniser is still being built, and SIGTERM then ends the program
// through its shutdown without waiting for the grammar.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/patience.h"
#include "tests/support/programrun.h"
#include "tests/support/sandbox.h"
#include "tests/support/x11client.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SandBoxDir;
using testsupport::XClient;

constexpr int kWords = 100000;

// A photo folder of kWords names in the user's media folder: hard links to one sample picture.
void MakePhotoFolder(const SandBoxDir &box) {
    fs::path picture;
    for (const auto &entry : fs::recursive_directory_iterator(std::string(NY_PROGRAMS_DIR) + "/KsMedia")) {
        if (entry.path().extension() == ".png") {
            picture = entry.path();
            break;
        }
    }
    ASSERT_FALSE(picture.empty());
    const fs::path folder = box.MakeDir("home/Documents/Halvarn/Tindrel/KsMedia/Photos");
    fs::path origin;
    for (int i = 0; i < kWords; ++i) {
        // A file takes a limited number of links: a fresh copy every 50,000.
        if (i % 50000 == 0) {
            origin = box / ("tmp/origin" + std::to_string(i) + ".png");
            fs::copy_file(picture, origin);
        }
        // "DSC" and a number: a name nobody's dictionary knows, as a camera's.
        fs::create_hard_link(origin, folder / ("dsc" + std::to_string(100000 + i) + ".png"));
    }
}

} // namespace

TEST(LargePhotoFolder, FirstScreenBeforeTheGrammarAndSigtermEndsTheProgramAtOnce) {
    SandBoxDir box;
    testsupport::MakeProgramHome(box);
    MakePhotoFolder(box);
    XClient x;
    ASSERT_TRUE(x.Ok());
    testsupport::ProgramRun tindrel({std::string(NY_PROGRAMS_DIR) + "/Tindrel"},
                                    testsupport::ChildEnvironment(testsupport::ProgramHomeEnv(box)),
                                    box / "tmp");
    // The full-screen window: a child of the root as large as the screen.
    const auto [w, h] = x.Size(x.Root());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return x.HasMappedChildOfSize(x.Root(), w, h); }))
        << "no first screen while the grammar of " << kWords << " words is built";
    ASSERT_TRUE(tindrel.Running());
    tindrel.Signal(SIGTERM);
    // Generous: the grammar alone takes several seconds, the shutdown a fraction of one.
    EXPECT_EQ(tindrel.WaitExit(testsupport::Patience(5000)), 0);
}
