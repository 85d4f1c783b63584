// Word to screen: how long a typed letter takes to become a screen of visible panels, on the real main
// form of Tindrel (headless, one 1920 x 1080 monitor split 2 by 2, fill on) when the word's pictures
// are 12-megapixel JPEG photos (or the photos of --photos=DIR, see make-photos.sh). Each run clears
// the decoded-picture cache first, so every picture is decoded. In the same run, for the picture
// panels that screen got (same files, same sizes):
//   baseline  each picture read whole with QImageReader on the calling thread, then scaled to its
//             panel with QImage::scaled(SmoothTransformation), one after the other;
//   pool      the pictures alone, asked of the decoding pool at the panels' sizes, waited for.
// The letter is timed two ways: "direct" calls the letter handler and then the screen advance, as the
// timer would; "key" sends a key press to the form and runs the event loop until the panels are
// visible (this includes the 5 ms the advance timer waits by design).
//
// With --copies, each run also times a key press with the reduced copies of the photos made (before
// the first run) and in use: "key+copies", "pool+copies" and their own baseline on that screen's panels.
//
// Usage: wordscreen_bench [--runs=N] [--layout=fill|four] [--form-only] [--photos=DIR] [--copies]
//   fill: the saved defaults (one text panel of the word, pictures filling the other cells, merged
//         cells allowed); four: no text, cells not merged, at least four pictures (four 960 x 540).
//   --form-only: only the direct letter, so that a profiler sees the GUI thread's own work alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>

#include "bench/screen_bench_support.h"
#include "foundation/nyrandom.h"
#include "platform/image/imagedecode.h"
#include "platform/image/imagepool.h"

namespace {

using Clock = std::chrono::steady_clock;
using screenbench::PicturePanel;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The pool's size as the pool works it out (one thread a core, at least two).
int DecodeThreads() {
    return std::max(static_cast<int>(std::thread::hardware_concurrency()), 2);
}

void ClearDecodedPictures() {
    SharedDecodePool().Cache().Clear();
}

// CPU time of the calling thread.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Notes when each widget last finished a paint. A paint event has ended when the next event is
// filtered (paint events of one window come one after the other) or the event loop has returned.
class PaintWatch : public QObject {
  public:
    std::map<const QObject *, Clock::time_point> painted;

    void Note() {
        if (painting_)
            painted[painting_] = Clock::now();
        painting_ = nullptr;
    }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        Note();
        if (event->type() == QEvent::Paint)
            painting_ = watched;
        return false;
    }

  private:
    const QObject *painting_ = nullptr;
};

struct DirectTimes {
    double visible = 0; // the screen's panels are all visible: the screen advance has returned
    double painted = 0; // each of them has been painted once (often before the advance returns)
    double guiCpu = 0;  // the part of `visible` this thread was working rather than waiting for decodes
};

// The letter handler, then the screen the advance timer would ask for, on this thread.
DirectTimes TimeDirect(TMainForm &form) {
    ClearDecodedPictures();
    PaintWatch watch;
    qApp->installEventFilter(&watch);
    DirectTimes times;
    const double cpuStart = ThreadCpuMs();
    const auto start = Clock::now();
    form.Speech().HandleSpeechKeyPress('C');
    form.TimerScreenAdvance().SetEnabled(false);
    form.ShowNextScreen();
    times.visible = MsSince(start);
    times.guiCpu = ThreadCpuMs() - cpuStart;
    if (!screenbench::AllPanelsVisible(form))
        std::fprintf(stderr, "direct: not every panel is visible\n");
    auto allPainted = [&] {
        watch.Note();
        for (const auto &panel : form.Show().Frames())
            if (!watch.painted.count(panel.get()))
                return false;
        return true;
    };
    while (!allPainted() && MsSince(start) < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Clock::time_point last = start;
    for (const auto &panel : form.Show().Frames()) {
        const auto it = watch.painted.find(panel.get());
        if (it == watch.painted.end()) {
            std::fprintf(stderr, "direct: a panel was never painted\n");
            continue;
        }
        last = std::max(last, it->second);
    }
    times.painted = std::chrono::duration<double, std::milli>(last - start).count();
    qApp->removeEventFilter(&watch);
    return times;
}

// A key press on the form, then the event loop until every panel of the new screen is visible.
double TimeKey(TMainForm &form) {
    ClearDecodedPictures();
    const auto start = Clock::now();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    QCoreApplication::sendEvent(&form, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_C, Qt::NoModifier, "c");
    QCoreApplication::sendEvent(&form, &release);
    while (form.TimerScreenAdvance().Enabled() || !screenbench::AllPanelsVisible(form))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return MsSince(start);
}

double TimePool(const std::vector<PicturePanel> &panels) {
    ClearDecodedPictures();
    const auto start = Clock::now();
    std::vector<std::shared_ptr<NyDecodeJob>> jobs;
    for (const PicturePanel &p : panels)
        jobs.push_back(RequestDecode(p.path, p.width, p.height));
    for (const auto &job : jobs)
        if (!job->Wait())
            std::fprintf(stderr, "pool: %s not decoded\n", job->Path().c_str());
    return MsSince(start);
}

double TimeBaseline(const std::vector<PicturePanel> &panels) {
    const auto start = Clock::now();
    for (const PicturePanel &p : panels) {
        QImageReader reader(QString::fromStdString(p.path));
        const QImage full = reader.read();
        const QImage scaled = full.scaled(p.width, p.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (scaled.isNull())
            std::fprintf(stderr, "baseline: %s not decoded\n", p.path.c_str());
    }
    return MsSince(start);
}

// One photo, one thread, medians of `reps`: the pool's decoding at 1/4 and 1/2 and in full, and the
// baseline's two steps. Tells what the screen's times are made of.
void PrintBreakdown(const std::string &path, int reps) {
    std::vector<double> quarter, half, full, qtRead, qtScale;
    for (int i = 0; i < reps; ++i) {
        for (auto [denom, out] : {std::pair{4, &quarter}, std::pair{2, &half}, std::pair{1, &full}}) {
            const auto start = Clock::now();
            NyDecodedImage image;
            DecodeImageFile(
                path,
                [denom](int w, int h) {
                    return NyPictureSize{w / denom, h / denom};
                },
                image);
            out->push_back(MsSince(start));
        }
        auto start = Clock::now();
        QImageReader reader(QString::fromStdString(path));
        const QImage whole = reader.read();
        qtRead.push_back(MsSince(start));
        start = Clock::now();
        const QImage scaled = whole.scaled(958, 538, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        qtScale.push_back(MsSince(start));
    }
    using screenbench::Median;
    std::printf("one photo on one thread (medians of %d, ms): DecodeImage 1/4 %.1f, 1/2 %.1f, full %.1f; "
                "QImageReader::read %.1f, QImage::scaled to 958x538 smooth %.1f\n",
                reps, Median(quarter), Median(half), Median(full), Median(qtRead), Median(qtScale));
}

std::string Describe(const std::vector<PicturePanel> &panels) {
    std::string text;
    for (const PicturePanel &p : panels) {
        if (!text.empty())
            text += ' ';
        text +=
            std::to_string(p.width) + "x" + std::to_string(p.height) + "/" + std::to_string(p.loadedDenom);
    }
    return text;
}

} // namespace

int main(int argc, char **argv) {
    int runs = 15;
    std::string layout = "fill";
    bool formOnly = false;
    bool withCopies = false;
    std::string photoDir;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--layout=", 9) == 0)
            layout = argv[i] + 9;
        else if (std::strcmp(argv[i], "--form-only") == 0)
            formOnly = true;
        else if (std::strcmp(argv[i], "--copies") == 0)
            withCopies = true;
        else if (std::strncmp(argv[i], "--photos=", 9) == 0)
            photoDir = argv[i] + 9;
        else {
            std::fprintf(stderr,
                         "usage: %s [--runs=N] [--layout=fill|four] [--form-only] [--photos=DIR] [--copies]\n",
                         argv[0]);
            return 2;
        }
    }

    testsupport::SandBoxDir box;
    screenbench::UseOneOffscreenMonitor(box.Path());
    std::vector<std::string> photos;
    if (photoDir.empty()) {
        std::fprintf(stderr, "making six 4000 x 3000 photos...\n");
        photos = screenbench::WritePhotos(box, "cat", 6, 4000, 3000);
    } else {
        photos = screenbench::CopyPhotos(box, "cat", photoDir);
        if (photos.empty()) {
            std::fprintf(stderr, "no .jpg in %s\n", photoDir.c_str());
            return 2;
        }
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    screenbench::HeadlessTindrel program(box);
    TOptionsForm &options = program.Options();
    options.SetChecked(nyoption::GroupBoxMonitorSplitting, true);
    options.SetValue(nyoption::NumberEditSplitColumns, 2);
    options.SetValue(nyoption::NumberEditSplitRows, 2);
    options.SetChecked(nyoption::acCheckBoxImageCellFill, true);
    if (layout == "four") {
        options.SetItemIndex(nyoption::RadioGroupShowQuote, 2); // "Never"
        options.SetChecked(nyoption::acCheckBoxDontMergeCells, true);
        options.SetChecked(nyoption::acCheckBoxNoMergeNotEvenFull, true);
        options.SetValue(nyoption::acNumberEditImageItemsMin, 4);
    }
    TMainForm &form = program.Start();
    RandomSeed(20240);
    // The copies are switched off for the plain runs, on for the "+copies" ones.
    const std::shared_ptr<NyReducedCopies> copies = SharedDecodePool().ReducedCopies();
    SharedDecodePool().SetReducedCopies(nullptr);
    if (withCopies) {
        if (!copies) {
            std::fprintf(stderr, "the form set up no reduced copies\n");
            return 1;
        }
        const auto start = Clock::now();
        copies->WaitIdle();
        int made = 0;
        for (const std::string &photo : photos)
            made += copies->MakeCopy(photo);
        std::printf("%d reduced copies made in %.0f ms (%.1f MB on disk, %s)\n", made, MsSince(start),
                    double(copies->DiskBytes()) / 1e6, copies->Folder().c_str());
    }

    NyDecodedImage probe;
    DecodeImageFile(photos.front(), [](int, int) { return NyPictureSize{1, 1}; }, probe);
    std::printf("layout %s, %d runs, %d photos of %dx%d, %.1f MB the first, decoding pool of %d threads\n",
                layout.c_str(), runs, static_cast<int>(photos.size()), probe.fullWidth, probe.fullHeight,
                double(std::filesystem::file_size(photos.front())) / 1e6, DecodeThreads());
    std::printf("%4s %5s %4s %8s %8s %8s %8s %8s %8s %8s %8s  %s\n", "run", "texts", "pics", "direct",
                "gui cpu", "painted", "key", "pool", "baseline", "base/dir", "dir/pool",
                "panels (view/denominator)");
    std::vector<double> direct, guiCpu, painted, key, pool, baseline, speedup, overPool;
    // Through the key, without and with the copies: time, pool on the same panels, baseline / key.
    std::vector<double> keyPlain, keyPlainSpeedup, keyPlainOverPool, keyCopies, poolCopies, keyCopiesSpeedup,
        keyCopiesOverPool;
    std::map<size_t, std::vector<double>> speedupByPictures;
    // Run 0 warms the file cache, the fonts and the code; it is not counted.
    for (int run = 0; run <= runs; ++run) {
        const double k = formOnly ? 0 : TimeKey(form);
        const std::vector<PicturePanel> keyPanels = screenbench::PicturePanels(form);
        program.WaitIdle();
        const DirectTimes times = TimeDirect(form);
        const double d = times.visible;
        const std::vector<PicturePanel> panels = screenbench::PicturePanels(form);
        const int texts = screenbench::TextPanelCount(form);
        program.WaitIdle();
        const double p = formOnly ? 1 : TimePool(panels);
        const double b = formOnly ? 1 : TimeBaseline(panels);
        std::printf("%4d %5d %4d %8.1f %8.1f %8.1f %8.1f %8.1f %8.1f %8.2f %8.2f  %s\n", run, texts,
                    static_cast<int>(panels.size()), d, times.guiCpu, times.painted, k, p, b, b / d, d / p,
                    Describe(panels).c_str());
        double kc = 0, pc = 0, bc = 0;
        if (withCopies) {
            const double kb = TimeBaseline(keyPanels);
            SharedDecodePool().SetReducedCopies(copies);
            kc = TimeKey(form);
            program.WaitIdle();
            const std::vector<PicturePanel> copyPanels = screenbench::PicturePanels(form);
            pc = TimePool(copyPanels);
            SharedDecodePool().SetReducedCopies(nullptr);
            bc = TimeBaseline(copyPanels);
            std::printf("     key+copies %8.1f  pool+copies %8.1f  baseline %8.1f  base/key %6.2f  "
                        "key/pool %5.2f  (plain key: base/key %6.2f)  %s\n",
                        kc, pc, bc, bc / kc, kc / pc, kb / k, Describe(copyPanels).c_str());
            if (run > 0 && !copyPanels.empty()) {
                keyCopies.push_back(kc);
                poolCopies.push_back(pc);
                keyCopiesSpeedup.push_back(bc / kc);
                keyCopiesOverPool.push_back(kc / pc);
                keyPlainSpeedup.push_back(kb / k);
            }
        }
        if (run == 0 || panels.empty())
            continue;
        direct.push_back(d);
        guiCpu.push_back(times.guiCpu);
        painted.push_back(times.painted);
        key.push_back(k);
        pool.push_back(p);
        baseline.push_back(b);
        speedup.push_back(b / d);
        speedupByPictures[panels.size()].push_back(b / d);
        overPool.push_back(d / p);
    }
    using screenbench::Median;
    std::printf("\nmedians of %d runs (ms): direct %.1f (GUI thread busy %.1f, all painted %.1f), key %.1f, "
                "pool %.1f, baseline %.1f\n",
                static_cast<int>(direct.size()), Median(direct), Median(guiCpu), Median(painted), Median(key),
                Median(pool), Median(baseline));
    if (formOnly)
        return 0;
    std::printf("median of the runs' ratios: baseline / direct %.2f (target >= 4), direct / pool %.2f "
                "(target <= 1.5)\n",
                Median(speedup), Median(overPool));
    std::printf("baseline / direct by pictures on the screen:");
    for (const auto &[pictures, ratios] : speedupByPictures)
        std::printf("  %zu: %.2f (%zu runs)", pictures, Median(ratios), ratios.size());
    std::printf("\n");
    if (withCopies)
        std::printf("through the key: without copies baseline / key %.2f (target >= 3); with copies key %.1f ms, "
                    "pool %.1f ms, baseline / key %.2f (target >= 8), key / pool %.2f (target <= 1.5)\n",
                    Median(keyPlainSpeedup), Median(keyCopies), Median(poolCopies), Median(keyCopiesSpeedup),
                    Median(keyCopiesOverPool));
    PrintBreakdown(photos.front(), 7);
    return 0;
}
