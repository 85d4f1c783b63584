// What the word-to-screen benchmarks share: the real main form of Tindrel, headless on Qt's offscreen
// platform with one 1920 x 1080 monitor, over a sandbox media root of large JPEG photos made for the
// run; the panels of the screen on show; and the process's memory figures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/mainformunit.h"
#include "app/windowsystem_x11.h"
#include "options/optionsform.h"
#include "tests/support/sandbox.h"

namespace screenbench {

// Before the QApplication: unless QT_QPA_PLATFORM is set, the offscreen platform with one
// 1920 x 1080 monitor (its config file written into `folder`), device pixels, no sound card.
void UseOneOffscreenMonitor(const std::string &folder);

// A width x height photo as a JPEG at quality 90: gradients, a coarse check and strong per-pixel noise,
// so it compresses like a detailed camera picture (about 0.4 bytes a pixel). `variant` changes the
// picture so files of one word differ.
std::string MakePhotoJpeg(int width, int height, int variant);

// Writes `count` photos "<word>_1.jpg".. into the media root's Animals folder; returns their paths.
std::vector<std::string> WritePhotos(const testsupport::SandBoxDir &box, const std::string &word, int count,
                                     int width, int height);

// Copies every .jpg of `folder` (in name order) into the media root's Animals folder as
// "<word>_1.jpg"..; returns their paths.
std::vector<std::string> CopyPhotos(const testsupport::SandBoxDir &box, const std::string &word,
                                    const std::string &folder);

// The media root (with the program file beside it) as the form finds it.
std::string MediaFolder(const testsupport::SandBoxDir &box);

class NullMessages : public NyMessageBoxes {
  public:
    void ShowMessage(const std::string &text) override;
};

// Tindrel's main form on the sandbox, its home and registry inside the sandbox too. The options
// are set between the construction and Start; speech recognition and spoken words are off (no
// microphone or sound card), and so are the start-up instructions unless asked for.
class HeadlessTindrel {
  public:
    explicit HeadlessTindrel(const testsupport::SandBoxDir &box);
    ~HeadlessTindrel();

    TOptionsForm &Options() { return options_; }
    // Makes, starts and shows the form, then waits until its first screen is up.
    TMainForm &Start();
    TMainForm &Form() { return *form_; }
    // Processes events until no screen is being built or waiting to be rebuilt.
    void WaitIdle();

  private:
    const testsupport::SandBoxDir &box_;
    testsupport::ScopedEnv home_, config_, data_, dirs_;
    NyX11WindowSystem windows_;
    NullMessages messages_;
    TOptionsForm options_;
    std::unique_ptr<TMainForm> form_;
};

// One picture panel of the screen on show: its file and the size it shows the picture at.
struct PicturePanel {
    std::string path;
    int width = 0;
    int height = 0;
    int loadedDenom = 0;
};
std::vector<PicturePanel> PicturePanels(const TMainForm &form);
int TextPanelCount(const TMainForm &form);
// Every panel of the current screen is visible and the screen is complete.
bool AllPanelsVisible(const TMainForm &form);

// Kilobytes of /proc/self/status lines "VmHWM" (peak resident) and "VmRSS"; -1 when unreadable.
int64_t StatusKb(const char *field);

double Median(std::vector<double> values);

} // namespace screenbench
