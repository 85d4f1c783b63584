// The real Solvane started on a desktop with scale factors of its own: the program draws without them,
// and a program its quote starts gets the user's values back. Runs under Xvfb.
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/patience.h"
#include "tests/support/programrun.h"
#include "tests/support/sandbox.h"

namespace {

namespace fs = std::filesystem;
using testsupport::SandBoxDir;

std::string ReadFile(const std::string &path) {
    std::string text;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buffer[256];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Solvane in a program folder of the sandbox, whose only quote book holds `quote`.
void MakeProgramFolder(const SandBoxDir &box, const std::string &quote) {
    const fs::path programs = NY_PROGRAMS_DIR;
    const std::string prog = box.MakeDir("prog");
    fs::copy_file(programs / "Solvane", prog + "/Solvane");
    for (const auto &item : fs::directory_iterator(programs))
        if (item.path().extension() == ".so" || item.path().filename() == "Solvane.ini")
            fs::copy_file(item.path(), prog / item.path().filename());
    fs::create_directory_symlink(fs::canonical(programs / "KsMedia"), prog + "/KsMedia");
    box.WriteFile("prog/SolMedia/Books/scale.txt", quote + "\n");
}

TEST(QuoteProgramEnvironment, GetsTheUsersScaleFactorsBack) {
    SandBoxDir box;
    testsupport::MakeProgramHome(box);
    const std::string seen = box / "seen";
    const std::string script = box.WriteFile(
        "scale.sh", "#!/bin/sh\necho \"${QT_SCALE_FACTOR-unset}|${QT_SCREEN_SCALE_FACTORS-unset}\" "
                    "> '" +
                        seen + ".tmp' && mv '" + seen + ".tmp' '" + seen + "'\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    MakeProgramFolder(box, "$$$appcap " + script + ";;;%lastappcap%");

    testsupport::EnvChanges env = testsupport::ProgramHomeEnv(box);
    env["QT_SCALE_FACTOR"] = "2";
    env["QT_SCREEN_SCALE_FACTORS"] = std::nullopt;
    testsupport::ProgramRun solvane({box / "prog/Solvane", "/window"}, testsupport::ChildEnvironment(env),
                                    box / "prog");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return fs::exists(seen) || !solvane.Running(); }))
        << "the quote's program ran";
    EXPECT_EQ(ReadFile(seen), "2|unset\n") << "the user's value, and no variable the user did not have";
    EXPECT_TRUE(solvane.Running());
}

} // namespace
