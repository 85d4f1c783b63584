// See screen_bench_support.h.
#include "bench/screen_bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QCoreApplication>
#include <QEventLoop>

#include "platform/registrystore.h"
#include "scene/imageframeunit.h"
#include "scene/quoteframeunit.h"
#include "tests/platform/image/imagesamples.h"

namespace screenbench {

namespace {

const NyBranding kTindrel{"Tindrel", NyProduct::Tindrel, "Tindrel", "Solvane Screensaver"};

} // namespace

void UseOneOffscreenMonitor(const std::string &folder) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        const std::string config = folder + "/one_monitor.json";
        std::ofstream(config) << R"({"screens": [{"name": "only", "x": 0, "y": 0, "width": 1920, )"
                                 R"("height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    }
    setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 1);
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

std::string MakePhotoJpeg(int width, int height, int variant) {
    const int noise = 32;
    const int cellW = 30 + 7 * variant, cellH = 20 + 5 * variant;
    return imagesamples::MakeJpeg(
        width, height,
        [=](int x, int y) {
            uint32_t n = uint32_t(x + 7919 * variant) * 73856093u ^ uint32_t(y) * 19349663u;
            n = (n ^ (n >> 13)) * 0x5bd1e995u;
            const int jitter = int((n >> 8) % uint32_t(noise + 1)) - noise / 2;
            auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
            const int gx = x * 255 / width, gy = y * 255 / height;
            const int check = ((x / cellW + y / cellH) % 2) * 120 + 60;
            switch (variant % 3) {
            case 0:
                return imagesamples::Rgba{clamp(gx + jitter), clamp(gy + jitter), clamp(check + jitter), 255};
            case 1:
                return imagesamples::Rgba{clamp(check + jitter), clamp(255 - gx + jitter), clamp(gy + jitter),
                                          255};
            default:
                return imagesamples::Rgba{clamp(255 - gy + jitter), clamp(check + jitter),
                                          clamp(gx / 2 + gy / 2 + jitter), 255};
            }
        },
        90);
}

std::string MediaFolder(const testsupport::SandBoxDir &box) {
    return box / "prog/KsMedia";
}

std::vector<std::string> WritePhotos(const testsupport::SandBoxDir &box, const std::string &word, int count,
                                     int width, int height) {
    std::vector<std::string> paths;
    for (int i = 1; i <= count; ++i)
        paths.push_back(box.WriteFile("prog/KsMedia/Animals/" + word + "_" + std::to_string(i) + ".jpg",
                                      MakePhotoJpeg(width, height, i)));
    return paths;
}

std::vector<std::string> CopyPhotos(const testsupport::SandBoxDir &box, const std::string &word,
                                    const std::string &folder) {
    std::vector<std::string> sources;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".jpg")
            sources.push_back(entry.path().string());
    std::sort(sources.begin(), sources.end());
    const std::string animals = box.MakeDir("prog/KsMedia/Animals");
    std::vector<std::string> paths;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string target = animals + "/" + word + "_" + std::to_string(i + 1) + ".jpg";
        std::filesystem::copy_file(sources[i], target, std::filesystem::copy_options::overwrite_existing);
        paths.push_back(target);
    }
    return paths;
}

void NullMessages::ShowMessage(const std::string &text) {
    std::fprintf(stderr, "message box: %s\n", text.c_str());
}

HeadlessTindrel::HeadlessTindrel(const testsupport::SandBoxDir &box)
    : box_(box), home_("HOME", box / "home"), config_("XDG_CONFIG_HOME", box / "home/.config"),
      data_("XDG_DATA_HOME", box / "home/.local/share"), dirs_("XDG_CONFIG_DIRS", box / "etc"),
      options_(NyProduct::Tindrel) {
    registrystore::SetStoreFileForTests(box / "registry.ini");
    box.WriteFile("prog/Tindrel", "program");
    options_.SetChecked(nyoption::CheckBoxEnableSpeechRecognition, false);
    options_.SetChecked(nyoption::CheckBoxSpeakWords, false);
    options_.SetChecked(nyoption::CheckBoxShowSpeechInstructionsOnStart, false);
}

HeadlessTindrel::~HeadlessTindrel() {
    form_.reset();
    registrystore::ClearStoreFileForTests();
}

TMainForm &HeadlessTindrel::Start() {
    form_ =
        std::make_unique<TMainForm>(kTindrel, NyStartInfo{box_ / "prog/Tindrel", {}}, windows_, messages_);
    form_->SetQuitHandler([] {});
    if (form_->IsExitRequested()) {
        std::fprintf(stderr, "the main form did not start\n");
        std::exit(1);
    }
    form_->SetOptionsForm(&options_);
    form_->StartupAfterFormsCreated();
    form_->show();
    WaitIdle();
    return *form_;
}

void HeadlessTindrel::WaitIdle() {
    // The first screen follows the monitor rebuild of the next housekeeping tick.
    do
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    while (form_->Life().rebuildpending || form_->Scene().scenebuilding ||
           form_->TimerScreenAdvance().Enabled());
    QCoreApplication::processEvents();
}

std::vector<PicturePanel> PicturePanels(const TMainForm &form) {
    std::vector<PicturePanel> panels;
    for (const auto &panel : const_cast<TMainForm &>(form).Show().Frames()) {
        if (const auto *picture = dynamic_cast<const TImageFrame *>(panel.get())) {
            const QRect view = picture->ViewRect();
            panels.push_back({picture->Path(), view.width(), view.height(), picture->LoadedScaleDenom()});
        }
    }
    return panels;
}

int TextPanelCount(const TMainForm &form) {
    int count = 0;
    for (const auto &panel : const_cast<TMainForm &>(form).Show().Frames())
        count += dynamic_cast<const TQuoteFrame *>(panel.get()) != nullptr;
    return count;
}

bool AllPanelsVisible(const TMainForm &form) {
    const NyFrameList &frames = const_cast<TMainForm &>(form).Show().Frames();
    if (form.Scene().scenebuilding || frames.empty())
        return false;
    return std::all_of(frames.begin(), frames.end(), [](const auto &panel) { return panel->isVisible(); });
}

int64_t StatusKb(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            std::istringstream value(line.substr(prefix.size()));
            int64_t kb = -1;
            value >> kb;
            return kb;
        }
    }
    return -1;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace screenbench
