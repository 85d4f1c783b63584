// The main form's lifecycle and its bridges from Qt's events to the roles; see mainformunit.h.
#include "app/mainformunit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QSessionManager>
#include <QUrl>

#include <unistd.h>

#include "app/main_books.h"
#include "app/x11closemessage.h"
#include "catalogue/nywordvoicer.h"
#include "foundation/nyrandom.h"
#include "options/optionsform.h"
#include "options/quickawayform.h"
#include "options/settingsfile.h"
#include "platform/image/imagepool.h"
#include "platform/xdgfolders.h"
#include "update/updatecheck.h"

namespace {

// The timers' intervals until the start-up sets them, as the form was designed.
constexpr int kIdleTimerMs = 99999;
constexpr int kWatchTimerMs = 250;
constexpr int kMinFormSize = 100;
// How long the signals of one change of the monitors take to come in before the cells are rebuilt.
constexpr int kMonitorsSettleMs = 100;
// A window manager answers a request for the full-screen window's place in its own time: the place is
// read back this often, so many times, until it is the desktop's.
constexpr int kPlaceCheckMs = 50;
constexpr int kPlaceChecks = 20;
// A close message from another program carries these two values; any others are ignored.
constexpr unsigned long kCloseWParam = 98;
constexpr unsigned long kCloseLParam = 99;

std::function<int64_t()> SteadyClockFromNow() {
    const auto start = std::chrono::steady_clock::now();
    return [start] {
        return static_cast<int64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    };
}

// Reduced copies of large photos live in the user's cache folder, sized for the largest cell of the
// monitors; the pictures of the word index get theirs in the background once the index is loaded.
std::shared_ptr<NyReducedCopies> ReducedCopiesOfProgram() {
    NyDecodePool &pool = SharedDecodePool();
    std::shared_ptr<NyReducedCopies> copies = pool.ReducedCopies();
    const std::string program = QCoreApplication::applicationName().toStdString();
    if (!copies && !program.empty()) {
        copies = std::make_shared<NyReducedCopies>(xdg::CacheHome() + "/" + program + "/reduced");
        pool.SetReducedCopies(copies);
    }
    return copies;
}

void SetReducedCopyView(const NyVMonitorManager &cells) {
    int width = 0, height = 0;
    for (int i = 0; i < cells.GetCount(); ++i) {
        width = std::max(width, cells.GetMonitor(i).GetWidth());
        height = std::max(height, cells.GetMonitor(i).GetHeight());
    }
    if (const auto copies = ReducedCopiesOfProgram())
        copies->SetLargestView(width, height);
}

void QueueReducedCopiesOfIndex(const TNyWordVoicer *voicer) {
    const auto copies = ReducedCopiesOfProgram();
    if (!copies || !voicer)
        return;
    std::vector<std::string> pictures;
    for (const auto &entry : voicer->GetWorder()->GetEntries())
        pictures.push_back(entry.second);
    copies->QueueIndex(std::move(pictures));
}

} // namespace

NyQtTimer::NyQtTimer(int interval, std::function<void()> onTick) {
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, std::move(onTick));
}

void NyQtTimer::SetEnabled(bool enabled) {
    if (!enabled)
        timer_.stop();
    else if (!timer_.isActive())
        timer_.start();
}

int VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers) {
    if (modifiers.testFlag(Qt::KeypadModifier)) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
            return nykey::Numpad0 + (qtKey - Qt::Key_0);
        return nykey::Other;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return nykey::A + (qtKey - Qt::Key_A);
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return nykey::F1 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Space:
        return nykey::Space;
    case Qt::Key_Escape:
        return nykey::Escape;
    case Qt::Key_Delete:
        return nykey::Delete;
    default:
        return nykey::Other;
    }
}

int FormFontSizeForDpi(int size, int dpi) {
    if (dpi == 96 || dpi < 41)
        return size;
    return static_cast<int>(std::trunc(size * (96.0 / dpi) + 0.7));
}

void FixFormFontForDpi(QWidget *form, int dpi) {
    if (!form)
        return;
    QFont font = form->font();
    font.setFamily("Microsoft Sans Serif");
    if (font.pointSize() > 0)
        font.setPointSize(FormFontSizeForDpi(font.pointSize(), dpi));
    form->setFont(font);
}

int GetScreenDpi() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInchX())) : -1;
}

// ---------------------------------------------------------------------------------------------------------

TMainForm::TMainForm(const NyBranding &branding, NyStartInfo start, NyWindowSystem &windows,
                     NyMessageBoxes &messages)
    : QWidget(nullptr), branding_(branding), windows_(windows), messages_(messages),
      optionreader_([this]() -> const NyOptionReader * { return optionsform_; }), word_(branding.product),
      clock_(SteadyClockFromNow()), timerstuff_(kIdleTimerMs,
                                                [this] {
                                                    input_.TimerStuffTimer();
                                                    screen_.Tick();
                                                    KeepOnTheDesktop();
                                                }),
      timerscreenadvance_(kIdleTimerMs, [this] { input_.TimerScreenAdvanceTimer(); }),
      timerwatch_(kWatchTimerMs,
                  [this] {
                      input_.TimerWatchSSCloseTimer();
                      FollowParentSize();
                  }),
      setup_(branding, std::move(start.programFile), std::move(start.args), folders_, mode_, *this),
      input_(life_, mode_, scene_, timerstuff_, timerscreenadvance_, timerwatch_, *this, optionreader_),
      show_(scene_, *this), speech_(branding.product, folders_, scene_, word_, *this, optionreader_),
      books_(branding.product), scripts_(folders_, word_.imagelist, optionreader_,
                                         [this](const std::string &text) { messages_.ShowMessage(text); }),
      composehost_(*this, books_), compose_(scene_, composehost_, show_),
      screen_(*this, mode_, life_, optionreader_), options_(life_, mode_, folders_, *this) {
    show_.SetComposer(&compose_);
    composehost_.SetMetaQuoteProcessor(&scripts_.MetaQuotes());
    composehost_.SetImageRefresher(&scripts_.DynamicImages());
    setMinimumSize(kMinFormSize, kMinFormSize);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The screens are drawn on black.
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    // The window starts as a half-size miniature of the desktop.
    const NyRect desktop = windows_.VirtualDesktop();
    resize(std::max(kMinFormSize, desktop.Width() / 2), std::max(kMinFormSize, desktop.Height() / 2));

    if (qApp) {
        // Another program's close message is carried out from the event loop, not inside the filter.
        closefilter_ = std::make_unique<NyCloseMessageFilter>([this](uint32_t wParam, uint32_t lParam) {
            QMetaObject::invokeMethod(
                this, [this, wParam, lParam] { CloseMessage(wParam, lParam); }, Qt::QueuedConnection);
        });
        qApp->installNativeEventFilter(closefilter_.get());
        // The session is ending: the program is about to be ended; nothing is saved for it.
        connect(qApp, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager &) { life_.exitrequested = true; });
        // A monitor added, removed, moved or resized changes the desktop the cells were built for.
        for (QScreen *screen : QGuiApplication::screens())
            WatchScreen(screen);
        connect(qApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
            WatchScreen(screen);
            RequestRebuildForMonitors();
        });
        connect(qApp, &QGuiApplication::screenRemoved, this, [this] { RequestRebuildForMonitors(); });
        // The signals of one change come together: they make one rebuild, a moment later. A screen that
        // is still being built was asked to stop, and the rebuild follows once it has.
        monitorschanged_.setSingleShot(true);
        monitorschanged_.setInterval(kMonitorsSettleMs);
        connect(&monitorschanged_, &QTimer::timeout, this, [this] {
            if (!life_.rebuildpending || life_.exitrequested || life_.shutdowndone)
                return;
            if (scene_.scenebuilding)
                monitorschanged_.start();
            else
                PerformPendingRebuild();
        });
        placecheck_.setSingleShot(true);
        placecheck_.setInterval(kPlaceCheckMs);
        connect(&placecheck_, &QTimer::timeout, this, [this] {
            if (!KeepOnTheDesktop() && ++placechecks_ < kPlaceChecks)
                placecheck_.start();
        });
    }

    if (!setup_.SetupDirectories()) {
        life_.startfailed = true;
        RequestExit();
    }
}

TMainForm::~TMainForm() {
    ShutdownMainForm();
    if (closefilter_ && qApp)
        qApp->removeNativeEventFilter(closefilter_.get());
}

void TMainForm::SetMillisecondClock(std::function<int64_t()> clock) {
    clock_ = clock ? std::move(clock) : SteadyClockFromNow();
}

void TMainForm::SetScreenComposer(NyScreenComposer *composer) {
    show_.SetComposer(composer ? composer : &compose_);
}

void TMainForm::StartupAfterFormsCreated() {
    if (life_.started || life_.exitrequested)
        return;
    life_.started = true;
    speech_.CreateWordVoicer();
    RandomSeed(static_cast<unsigned>(std::time(nullptr)));
    // Once an exit was asked for, nothing more is set up: the shutdown may already have run, and the
    // steps below would take window and screen state that nothing would give back.
    setup_.ParseCommandLine(true);
    if (life_.exitrequested)
        return;
    // The daemon starts one program per monitor in the same second: seeded from the clock alone, every
    // monitor would show the same screens all session.
    if (mode_.daemonwindow)
        RandomSeed(SeedForWindow(static_cast<unsigned>(std::time(nullptr)), static_cast<unsigned>(getpid()),
                                 mode_.previewparent));
    LoadSettings(true);
    setup_.ParseCommandLine(false);
    if (life_.exitrequested)
        return;
    SetupBooksFolder(books_, folders_.appdir);
    SetupBooksList(optionsform_, books_, this);
    StartupBooks(optionsform_, books_);
    if (optionsform_)
        optionsform_->SetImageDirsChanged(false);
    ApplyOptions();
    if (life_.exitrequested)
        return;
    if (mode_.oneinstancecheck &&
        oneinstance_.Init(std::filesystem::path(folders_.programpath).filename().string(), setup_.Args()) ==
            NySingleInstance::Outcome::HandedOver) {
        // Another instance of this program runs and has our arguments: end, showing and saving nothing.
        EndWithoutSaving();
        return;
    }
    BuildCreditsText();
    SetWindowMode();
    life_.startedontop = IsStayOnTop();
    input_.ResetWakeupArming();
    RequestMonitorRebuild();
    timerstuff_.SetInterval(kFirstHousekeepingTickMs);
    timerstuff_.SetEnabled(true);
    speech_.StartListening();
    if (optionreader_.Checked(nyoption::CheckBoxShowSpeechInstructionsOnStart))
        scene_.oneofftext = kSpeechInstructions;
}

// The run mode is read at each use: the command line may change it after the first load.
NySettingsFile &TMainForm::SettingsFile() {
    if (!settings_ || &settings_->Options() != optionsform_)
        settings_ = std::make_unique<NySettingsFile>(*optionsform_, folders_.settingsfile);
    settings_->SetHost(
        {this, mode_.windowed, [this](const std::string &text) { messages_.ShowMessage(text); }});
    return *settings_;
}

bool TMainForm::LoadSettings(bool restorePlacement) {
    if (!optionsform_)
        return false;
    if (!SettingsFile().LoadSettings(restorePlacement))
        return false;
    life_.settingsdirty = false;
    return true;
}

bool TMainForm::SaveSettings() {
    if (!optionsform_)
        return false;
    if (!SettingsFile().SaveSettings())
        return false;
    life_.settingsdirty = false;
    return true;
}

void TMainForm::RequestExit() {
    life_.exitrequested = true;
    close();
}

void TMainForm::EndWithoutSaving() {
    life_.startfailed = true;
    RequestExit();
}

void TMainForm::CloseMessage(unsigned long wParam, unsigned long lParam) {
    if (wParam != kCloseWParam || lParam != kCloseLParam)
        return;
    life_.exitrequested = true;
    close();
}

void TMainForm::closeEvent(QCloseEvent *event) {
    // A close from the window manager is an exit request like any other.
    life_.exitrequested = true;
    event->accept();
    // Saved once: a second close (Ctrl+Alt+Escape asks twice) finds the form closed.
    if (!closed_ && !life_.startfailed && life_.settingsdirty)
        SaveSettings();
    FormClose();
}

void TMainForm::FormClose() {
    ShutdownMainForm();
    // Closing may be asked for again (Ctrl+Alt+Escape asks twice); the program ends once.
    if (closed_)
        return;
    closed_ = true;
    if (quithandler_)
        quithandler_();
}

void TMainForm::ShutdownMainForm() {
    if (life_.shutdowndone || !life_.started)
        return;
    life_.shutdowndone = true;
    ++shutdownruns_;
    // A program a meta quote started is not left running, and a meta quote still waiting for one shows
    // nothing more.
    scripts_.MetaQuotes().SetProgramEnding();
    scripts_.StopRunningApp();
    // Words and letters that still arrive find no voicer and are ignored.
    speech_.FreeWordVoicer();
    screen_.RestoreScreenState();
}

void TMainForm::SetWindowMode() {
    auto setFlags = [this](Qt::WindowFlags flags) {
        // Changing the flags recreates the native window, which would undo an embedding.
        if (windowFlags() != flags)
            setWindowFlags(flags);
    };
    if (mode_.windowed) {
        setFlags(Qt::Window);
        return;
    }
    if (mode_.previewmode) {
        setFlags(Qt::Window | Qt::FramelessWindowHint);
        return;
    }
    screen_.TakeKioskLocks(folders_.appdir);
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    windows_.SetBlackBackground(static_cast<NyWindowId>(winId()));
    FitToVirtualDesktop();
    screen_.SetCursorVisible(false);
    FitToVirtualDesktop();
    if (mode_.screensaver)
        SetScreenSaverRunning(true);
    // A screensaver's options come up without a frame, as the screensaver host shows them.
    if (optionsform_)
        optionsform_->setWindowFlag(Qt::FramelessWindowHint, mode_.screensaver);
}

void TMainForm::FitToVirtualDesktop() {
    const NyRect desktop = windows_.VirtualDesktop();
    setGeometry(desktop.left, desktop.top, desktop.Width(), desktop.Height());
    mapping_.scalex = 1.0;
    mapping_.scaley = 1.0;
    // Qt's request alone may leave the window elsewhere (a window manager may keep the place it chose),
    // and Qt then counts it where it asked for: the place is asked for again on its own, and read back.
    if (const WId window = internalWinId()) {
        windows_.PlaceWindow(static_cast<NyWindowId>(window), desktop);
        placechecks_ = 0;
        placecheck_.start();
    }
}

bool TMainForm::KeepOnTheDesktop() {
    const WId window = internalWinId();
    if (mode_.windowed || mode_.previewmode || !window || !isVisible() || life_.shutdowndone)
        return true;
    const NyRect desktop = windows_.VirtualDesktop();
    const NyRect real = windows_.WindowRect(static_cast<NyWindowId>(window));
    // Unknown is taken as placed: there is nothing to go by.
    if (real == desktop || real.Width() <= 0)
        return true;
    windows_.PlaceWindow(static_cast<NyWindowId>(window), desktop);
    return false;
}

void TMainForm::ApplyOptions() {
    // Without the dialog the command line's splitting stands.
    if (optionsform_) {
        mode_.splitgiven = optionreader_.Checked(nyoption::GroupBoxMonitorSplitting);
        mode_.splitcolumns = optionreader_.Value(nyoption::NumberEditSplitColumns);
        mode_.splitrows = optionreader_.Value(nyoption::NumberEditSplitRows);
    }
    RequestMonitorRebuild();
    RefreshBooksIfNeeded(books_);
    if (optionsform_ && optionsform_->GetImageDirsChanged())
        scripts_.ScanDefaultImages();
    speech_.InitSpeechRecognition();
    QueueReducedCopiesOfIndex(speech_.Voicer());
}

NyPanelFont TMainForm::PickRandomFont() {
    if (!optionsform_)
        return NyPanelFont{};
    // Each quote font with its "Use This Font" box.
    static constexpr std::pair<NyOptionName, NyOptionName> kQuoteFonts[] = {
        {nyoption::acCheckGroupBoxFont1, nyoption::LabelFont1},
        {nyoption::acCheckGroupBoxFont2, nyoption::LabelFont2},
        {nyoption::acCheckGroupBoxFont3, nyoption::LabelFont3},
        {nyoption::acCheckGroupBoxFont4, nyoption::LabelFont4}};
    std::vector<NyFontRecord> fonts;
    for (const auto &[use, label] : kQuoteFonts)
        if (optionreader_.Checked(use))
            fonts.push_back(optionreader_.LabelFont(label));
    if (fonts.empty())
        fonts.push_back(optionreader_.LabelFont(nyoption::LabelFont1));
    const NyFontRecord &record = fonts[static_cast<size_t>(RandomInRange(0, int(fonts.size()) - 1))];

    NyPanelFont font;
    if (!record.name.empty())
        font.name = record.name;
    // A positive height is a cell height: its size in points is taken the same way.
    if (const int size = std::abs(record.Size()); size > 0)
        font.size = size;
    font.color = record.color;
    font.bold = record.style & fsBold;
    font.italic = record.style & fsItalic;
    font.underline = record.style & fsUnderline;
    font.strikeOut = record.style & fsStrikeOut;
    return font;
}

void TMainForm::BuildCreditsText() {
    if (optionsform_)
        optionsform_->ShowCreditsText(::BuildCreditsText(folders_.appdir, branding_.product));
}

void TMainForm::WatchScreen(QScreen *screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { RequestRebuildForMonitors(); });
}

void TMainForm::RequestRebuildForMonitors() {
    // Before the start-up the first rebuild is still to come.
    if (!life_.started || life_.shutdowndone)
        return;
    // A monitor added is covered at once, not left showing the desktop until the new screen is built.
    if (!mode_.windowed && !mode_.previewmode)
        FitToVirtualDesktop();
    RequestMonitorRebuild();
    monitorschanged_.start();
}

void TMainForm::FollowParentSize() {
    // The daemon resizes its window when the monitors change; ours follows, and its resize asks for
    // the cells again.
    if (mode_.previewmode && mode_.previewparent != 0 && !life_.shutdowndone &&
        windows_.FollowParentSize(static_cast<NyWindowId>(winId()), mode_.previewparent))
        monitorschanged_.start(); // our resize asks for the rebuild, which then comes as for the monitors
}

void TMainForm::RequestMonitorRebuild() {
    if (scene_.scenebuilding)
        scene_.abortscenecreation = true;
    life_.rebuildpending = true;
}

void TMainForm::PerformPendingRebuild() {
    life_.rebuildpending = false;
    RebuildMonitors();
    if (!mode_.windowed && !mode_.previewmode)
        FitToVirtualDesktop();
    if (mode_.previewmode && mode_.previewparent != 0)
        windows_.FitWindowToParent(static_cast<NyWindowId>(winId()), mode_.previewparent);
    show_.ShowNextScreen();
    // The recogniser waits for the first screen; later rebuilds find it started.
    speech_.FirstScreenShown();
}

void TMainForm::RebuildMonitors() {
    timerscreenadvance_.SetEnabled(false);
    show_.FreeCurrentFrames();
    // Full screen, the form is fitted to the desktop right after: the cells are built for that, not for
    // a form that has yet to follow a change of the monitors.
    const bool fullScreen = !mode_.windowed && !mode_.previewmode;
    const NyRect form = fullScreen ? windows_.VirtualDesktop() : FormRect();
    // The daemon's window is one monitor: laid out as that monitor alone, not as a desktop in miniature.
    const bool oneMonitor = mode_.daemonwindow;
    mapping_ = ComputeWindowScale(oneMonitor ? form : windows_.VirtualDesktop(), form);
    rebuiltform_ = form;

    NyMonitorLayout layout;
    layout.scale = mode_.windowed || mode_.previewmode;
    layout.splitgiven = mode_.splitgiven;
    layout.splitcolumns = mode_.splitcolumns;
    layout.splitrows = mode_.splitrows;
    layout.customTiling = optionreader_.Checked(nyoption::acCheckGroupBoxAdvancedMonitorTiling);
    layout.tilingLines = optionreader_.Lines(nyoption::MemoAdvancedCustomTiling);
    layout.margins = optionreader_.Checked(nyoption::acCheckGroupBoxMonitorMargins);
    layout.marginX = optionreader_.Value(nyoption::acNumberEditMonMarginX);
    layout.marginY = optionreader_.Value(nyoption::acNumberEditMonMarginY);
    layout.dontMerge = optionreader_.Checked(nyoption::acCheckBoxDontMergeCells);
    layout.noMergeNotEvenFull = optionreader_.Checked(nyoption::acCheckBoxNoMergeNotEvenFull);
    BuildMonitorCells(monitors_, oneMonitor ? std::vector<NyRect>{form} : windows_.Monitors(), mapping_,
                      layout);
    SetReducedCopyView(monitors_);
}

NyRect TMainForm::FormRect() const {
    const QRect g = geometry();
    return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
}

void TMainForm::DesktopToFormCoords(int &x, int &y) const {
    const QRect g = geometry();
    x -= g.x();
    y -= g.y();
}

// ---------------------------------------------------------------------------------------------------------
// Qt's events

void TMainForm::keyPressEvent(QKeyEvent *event) {
    int key = VirtualKeyFromQt(event->key(), event->modifiers());
    const Qt::KeyboardModifiers mods = event->modifiers();
    input_.FormKeyDown(key, {mods.testFlag(Qt::ShiftModifier), mods.testFlag(Qt::ControlModifier),
                             mods.testFlag(Qt::AltModifier)});
    event->accept();
}

void TMainForm::mousePressEvent(QMouseEvent *event) {
    input_.FormMouseDown();
    event->accept();
}

void TMainForm::mouseMoveEvent(QMouseEvent *event) {
    input_.FormMouseMove();
    event->accept();
}

// The cells are in screen coordinates and scaled to the form: a form that moved or changed size needs
// them rebuilt. The rebuild itself may move the form (it is fitted to the desktop), which then asks for
// nothing more once the form has the rectangle the cells were built for.
void TMainForm::RequestRebuildIfMoved() {
    if (FormRect() != rebuiltform_)
        RequestMonitorRebuild();
}

void TMainForm::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    RequestRebuildIfMoved();
}

void TMainForm::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    RequestRebuildIfMoved();
}

void TMainForm::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        input_.CheckParentWindowGone(false);
}

// ---------------------------------------------------------------------------------------------------------
// The roles' views of the form

void TMainForm::SetCaption(const std::string &caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void TMainForm::ShowMessage(const std::string &text) {
    messages_.ShowMessage(text);
}

std::unique_ptr<NyTimer> TMainForm::MakeTimer(std::function<void()> onTick) {
    return std::make_unique<NyQtTimer>(kIdleTimerMs, std::move(onTick));
}

void TMainForm::EmbedIntoParent(NyWindowId parent) {
    if (parent == 0)
        return;
    // The preview's style first: setting it later would recreate the native window outside the parent.
    const Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (windowFlags() != flags)
        setWindowFlags(flags);
    windows_.EmbedWindowAsChild(static_cast<NyWindowId>(winId()), parent);
}

void TMainForm::RunUpdater(const std::string &options) {
    RunProgramUpdateCheck(this, folders_.programname, folders_.appdir, options);
}

void TMainForm::SetQuickAwayForm(TQuickAwayForm *form) {
    quickawayform_ = form;
    if (form)
        form->SetSettingsDirtyHandler([this] { life_.settingsdirty = true; });
}

int TMainForm::RunQuickAwayDialog() {
    if (!quickawayform_)
        return kModalCancel;
    return static_cast<int>(quickawayform_->RunQuickAwayDialog());
}

std::string TMainForm::GetRecentAwayText() {
    return quickawayform_ ? quickawayform_->GetRecentAwayText() : std::string();
}

void TMainForm::ShowOptions(bool modal) {
    if (showoptions_)
        showoptions_(modal);
    else
        options_.ShowOptions(modal);
}

void TMainForm::OpenDocument(const std::string &path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void TMainForm::HandleSpeechKeyPress(int key) {
    speech_.HandleSpeechKeyPress(key);
}

bool TMainForm::IsOptionsShown() const {
    return life_.optionsshowing || (optionsform_ && optionsform_->isVisible());
}

bool TMainForm::IsStayOnTop() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

bool TMainForm::ForegroundIsOwnWindow() const {
    const QWidget *active = QApplication::activeWindow();
    return active && (active == this || active == optionsform_);
}

void TMainForm::ClearActiveControl() {
    if (QWidget *focus = focusWidget(); focus && focus != this)
        setFocus();
}

void TMainForm::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
