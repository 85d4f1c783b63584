// The picture panel: one picture file shown in its cell, either stretched to the cell or zoomed and
// cropped with its aspect ratio kept, with a random visible window and, with "Shrink randomly", a
// random limit on how far a large picture may be shrunk.
//
// Decoding runs on the shared decoding pool (platform/image/imagepool.h), off the GUI thread. A load is
// prepared by StartLoading: it draws the crop limit (GUI thread, the one random source) and asks the
// pool for the picture at the size the panel will show it, so a big JPEG on a small cell is decoded
// reduced. SetImageFile queues a StartLoading for the next pass of the event loop, so the setters the
// scene builder calls right after it (in the same step) are taken into account; the scene builder may
// also call StartLoading itself once the setters ran, and RefreshIfDirty starts the load if neither
// did. RefreshIfDirty then waits for this panel's picture only, draws the random window and prepares
// what paintEvent draws. All geometry is in the picture's full-size pixels, whatever reduction it was
// decoded at (scene/imagegeometry.h). GUI thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QRectF>

#include "platform/image/imagedraw.h"
#include "platform/image/imagepool.h"
#include "scene/imagegeometry.h"
#include "scene/sbaseframeunit.h"

class TImageFrame : public TSBaseFrame {
  public:
    explicit TImageFrame(QWidget *owner = nullptr);

    // The scene builder's setters, called after PlaceFrame and before RefreshIfDirty.
    // A new picture file: the panel must load it before it is shown.
    void SetImageFile(const std::string &fileName);
    // Resample the picture itself to the size it is shown at, instead of scaling it while painting.
    void SetResampleToView(bool value) { resampleToView = value; }
    // Item index of the "Rescaling Display Filter" option.
    void SetZoomQuality(int itemIndex) { zoomFilter = ResampleFilterFromZoomQuality(itemIndex); }
    // Zoom and crop with the aspect ratio kept, instead of stretching.
    void SetCropMode(bool value) { cropMode = value; }
    // Smallest zoom in percent for a picture that would be shrunk further; -1 draws one per load.
    void SetCropPercent(int value) { cropPercent = value; }
    // NySizeToMode.
    void SetSizeToMode(int value) { sizeToMode = value; }

    // Starts decoding the picture for the next load, with the options as they are now. Does nothing
    // when the panel has no new picture to load or the load is already started with these options.
    void StartLoading();
    // Loads and fits the picture when a new file was set; otherwise keeps what is shown.
    void RefreshIfDirty() override;
    // Loads and fits a picture, waiting for its decoding. An empty name reloads `path`. A file that
    // cannot be read shows nothing; no error escapes.
    void LoadImage(const std::string &fileName);

    // Replaces the random source (tests); RandomInRange by default.
    void SetRandomDraw(NyRandomDraw draw) { randomDraw = std::move(draw); }

    const std::string &Path() const { return path; }
    bool ResampleToView() const { return resampleToView; }
    NyResampleFilter ZoomFilter() const { return zoomFilter; }
    bool CropMode() const { return cropMode; }
    int CropPercent() const { return cropPercent; }
    int SizeToMode() const { return sizeToMode; }

    // The area the picture is shown in: the panel inside a margin of 1 pixel on every side, so that
    // neighbouring pictures stand 2 pixels apart.
    QRect ViewRect() const;
    // The decoding started for the next load; null when none is waiting.
    std::shared_ptr<NyDecodeJob> PendingJob() const { return pending ? pending->job : nullptr; }

    // What the last load produced. The crop limit and the placement are those of crop mode (the
    // placement is not applied in stretch mode or when nothing could be shown).
    int LastCropLimit() const { return lastCropLimit; }
    const NyZoomAndCrop &LastPlacement() const { return lastPlacement; }
    // The reduction the picture was decoded at (0 when nothing was loaded).
    int LoadedScaleDenom() const { return loadedScaleDenom; }
    // What paintEvent draws: `ShownSource` of the picture (in its full-size pixels) into `ShownDest`
    // (view coordinates). With resampling the picture is the resampled one.
    const NyQtPicture &ShownPicture() const { return shown; }
    QRectF ShownSource() const { return shownSource; }
    QRectF ShownDest() const { return shownDest; }

  protected:
    void paintEvent(QPaintEvent *event) override;

    std::string path;
    bool resampleToView = false;
    NyResampleFilter zoomFilter = rfFastLinear;
    bool cropMode = false;
    int cropPercent = 50;
    int sizeToMode = kSizeToFill;

  private:
    // A started load: the options it was started with, the crop limit drawn for it and its decoding.
    struct PendingLoad {
        std::string path;
        int viewWidth = 0;
        int viewHeight = 0;
        bool cropMode = false;
        int sizeToMode = 0;
        int cropPercent = 0;
        int cropLimit = 0;
        std::shared_ptr<NyDecodeJob> job;
    };

    bool PendingMatchesOptions() const;
    void BeginLoad();
    void ClearShown();
    void FitPicture(const NyQtPicture &picture, int cropLimit);

    NyRandomDraw randomDraw = RandomInRange;
    // Kept until the load that uses it: the pool drops decodings that nobody holds.
    std::optional<PendingLoad> pending;

    int lastCropLimit = 0;
    NyZoomAndCrop lastPlacement;
    int loadedScaleDenom = 0;
    NyQtPicture shown;
    QRectF shownSource;
    QRectF shownDest;
    NyResampleFilter shownFilter = rfFastLinear;
};
