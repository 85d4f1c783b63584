// The real Tindrel as a new user starts it on a machine with no audio device and no font: what it
// writes to standard error is its own plain lines, each once, and nothing from the sound library.
// Runs under Xvfb (a real X server, as make run does without a display); ALSA is pointed at a
// configuration whose default device does not exist, and fontconfig at one without fonts.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "tests/support/patience.h"
#include "tests/support/sandbox.h"
#include "tests/support/stateguard.h"

namespace {

using testsupport::SandBoxDir;

const char kCaptureLine[] = "listening waits for a microphone";
const char kFontLinePrefix[] = "text shows as empty boxes: no font found for \"Arial\"";

TEST(ProgramOutput, NoAudioDeviceAndNoFontGiveOneLineEachAndNothingFromTheSoundLibrary) {
    SandBoxDir box;
    box.MakeDir("home");
    const std::string runtime = box.MakeDir("runtime");
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const std::string alsa =
        box.WriteFile("alsa.conf", "pcm.!default { type plug slave.pcm \"no_such_device\" }\n");
    const std::string fonts =
        box.WriteFile("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" + box / "fontcache" +
                                        "</cachedir></fontconfig>\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const auto set = [&env](const char *name, const std::string &value) {
        env.insert(name, QString::fromStdString(value));
    };
    set("HOME", box / "home");
    set("XDG_CONFIG_HOME", box / "home/.config");
    set("XDG_DATA_HOME", box / "home/.local/share");
    set("XDG_CACHE_HOME", box / "home/.cache");
    set("XDG_RUNTIME_DIR", runtime);
    set("SDL_AUDIODRIVER", "alsa");
    set("ALSA_CONFIG_PATH", alsa);
    set("FONTCONFIG_FILE", fonts);
    env.remove("FONTCONFIG_PATH");
    // The configuration folder goes below the sandbox's documents folder, never the user's.
    env.remove("XDG_DOCUMENTS_DIR");
    env.remove("XDG_PICTURES_DIR");
    set("QT_QPA_PLATFORM", "xcb");
    // In a sanitizer build the leak report at the program's exit is for the developer, and is looked
    // at by the other tests; here only what a user reads counts.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               asan.isEmpty() ? QStringLiteral("detect_leaks=0") : asan + QStringLiteral(":detect_leaks=0"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(QString::fromStdString(box.Path()));
    program.start(QStringLiteral(NY_TINDREL_PROGRAM), {QStringLiteral("/window")});
    ASSERT_TRUE(program.waitForStarted(testsupport::Patience(10000))) << program.errorString().toStdString();

    // Listening starts once the words are loaded; the line comes when the microphone is first missed.
    QByteArray err;
    QDeadlineTimer deadline(testsupport::Patience(60000));
    while (!err.contains(kCaptureLine) && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(200);
        err += program.readAllStandardError();
    }
    // Several retries of the microphone pass while the program runs on a little.
    QDeadlineTimer more(testsupport::Patience(1500));
    while (!more.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(100);
        err += program.readAllStandardError();
    }
    program.terminate();
    if (!program.waitForFinished(testsupport::Patience(10000))) {
        program.kill();
        program.waitForFinished(testsupport::Patience(5000));
    }
    err += program.readAllStandardError();

    std::vector<std::string> lines;
    for (const QByteArray &line : err.split('\n'))
        if (!line.isEmpty())
            lines.push_back(line.toStdString());
    const std::string all = err.toStdString();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kCaptureLine), 1) << all;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) { return line.rfind(kFontLinePrefix, 0) == 0; }),
              1)
        << all;
    EXPECT_EQ(lines.size(), 2u) << "only the program's own lines:\n" << all;
    EXPECT_EQ(all.find("ALSA"), std::string::npos) << all;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::InstallStateGuard();
    return RUN_ALL_TESTS();
}
