// Peak memory of showing screens of nine 24-megapixel photos (6000 x 4000 JPEGs) on the real main form
// of Tindrel, headless: one 1920 x 1080 monitor split 3 by 3, cells not merged, fill on, at least nine
// pictures, no text panel, so each screen is nine 638 x 358 picture panels. Run in a process of its
// own, so the kernel's peak resident size (VmHWM) is this program's: the photos are made by a child
// process before anything else starts, and the figures are read from /proc/self/status.
//
// The process's footprint without pictures is read first: after the QApplication, then after the
// form's start-up with its first screen (the start-up instructions in a text panel, so fonts are
// loaded). Then `--screens` letters are typed, each showing a new screen of nine pictures. The picture
// cache is kept from screen to screen, as the program keeps it, unless `--clear-cache` is given; then
// every screen decodes its nine pictures.
//
// Usage: screen_memory_bench [--screens=N] [--clear-cache]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "bench/screen_bench_support.h"
#include "platform/image/imagepool.h"

namespace {

constexpr int kPhotos = 9;
constexpr int64_t kLimitKb = 200 * 1024;

// In a child process: the parent's peak memory never sees the photos being made.
void MakePhotosInChild(const testsupport::SandBoxDir &box) {
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        std::vector<std::thread> writers;
        for (int i = 1; i <= kPhotos; ++i)
            writers.emplace_back([&box, i] {
                box.WriteFile("prog/KsMedia/Animals/cat_" + std::to_string(i) + ".jpg",
                              screenbench::MakePhotoJpeg(6000, 4000, i));
            });
        for (std::thread &t : writers)
            t.join();
        _exit(0); // the sandbox belongs to the parent
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "making the photos failed\n");
        std::exit(1);
    }
}

double Mb(int64_t kb) {
    return double(kb) / 1024.0;
}

void PrintMemory(const char *when) {
    std::printf("%-58s VmRSS %7.1f MB   VmHWM %7.1f MB\n", when, Mb(screenbench::StatusKb("VmRSS")),
                Mb(screenbench::StatusKb("VmHWM")));
}

} // namespace

int main(int argc, char **argv) {
    int screens = 5;
    bool clearCache = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--screens=", 10) == 0)
            screens = std::max(1, std::atoi(argv[i] + 10));
        else if (std::strcmp(argv[i], "--clear-cache") == 0)
            clearCache = true;
        else {
            std::fprintf(stderr, "usage: %s [--screens=N] [--clear-cache]\n", argv[0]);
            return 2;
        }
    }

    testsupport::SandBoxDir box;
    screenbench::UseOneOffscreenMonitor(box.Path());
    MakePhotosInChild(box);
    const std::string first = box / "prog/KsMedia/Animals/cat_1.jpg";
    std::printf("%d photos of 6000x4000, %.1f MB the first; %d screens, cache %s\n", kPhotos,
                double(std::filesystem::file_size(first)) / 1e6, screens,
                clearCache ? "cleared before each screen" : "kept");
    PrintMemory("before Qt");

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    PrintMemory("QApplication made");

    screenbench::HeadlessTindrel program(box);
    TOptionsForm &options = program.Options();
    options.SetChecked(nyoption::CheckBoxShowSpeechInstructionsOnStart, true);
    options.SetChecked(nyoption::GroupBoxMonitorSplitting, true);
    options.SetValue(nyoption::NumberEditSplitColumns, 3);
    options.SetValue(nyoption::NumberEditSplitRows, 3);
    options.SetChecked(nyoption::acCheckBoxDontMergeCells, true);
    options.SetChecked(nyoption::acCheckBoxNoMergeNotEvenFull, true);
    options.SetChecked(nyoption::acCheckBoxImageCellFill, true);
    options.SetValue(nyoption::acNumberEditImageItemsMin, 9);
    options.SetItemIndex(nyoption::RadioGroupShowQuote, 2); // "Never"
    TMainForm &form = program.Start();
    PrintMemory("form started, instructions shown (no picture)");
    const int64_t footprintKb = screenbench::StatusKb("VmHWM");

    bool allNine = true;
    for (int s = 1; s <= screens; ++s) {
        if (clearCache)
            SharedDecodePool().Cache().Clear();
        const auto start = std::chrono::steady_clock::now();
        form.Speech().HandleSpeechKeyPress('C');
        form.TimerScreenAdvance().SetEnabled(false);
        form.ShowNextScreen();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        program.WaitIdle(); // painted
        const std::vector<screenbench::PicturePanel> panels = screenbench::PicturePanels(form);
        int shown = 0;
        for (const auto &p : panels)
            shown += p.loadedDenom > 0;
        allNine = allNine && shown == kPhotos && screenbench::AllPanelsVisible(form);
        const std::string when =
            "screen " + std::to_string(s) + ": " + std::to_string(shown) + " pictures (" +
            (panels.empty()
                 ? std::string("-")
                 : std::to_string(panels.front().width) + "x" + std::to_string(panels.front().height) +
                       " at 1/" + std::to_string(panels.front().loadedDenom)) +
            "), " + std::to_string(static_cast<int>(ms)) + " ms";
        PrintMemory(when.c_str());
    }
    const int64_t peakKb = screenbench::StatusKb("VmHWM");
    std::printf("picture cache holds %.1f MB\n", double(SharedDecodePool().Cache().TotalBytes()) / 1048576.0);
    std::printf(
        "peak %.1f MB (footprint without pictures %.1f MB, pictures add %.1f MB); under 200 MB: %s%s\n",
        Mb(peakKb), Mb(footprintKb), Mb(peakKb - footprintKb), peakKb < kLimitKb ? "yes" : "NO",
        allNine ? "" : " (some screen had fewer than nine pictures)");
    return peakKb < kLimitKb && allNine ? 0 : 1;
}
