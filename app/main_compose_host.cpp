// The main form as the composition sees it; see main_compose_host.h.
#include "app/main_compose_host.h"

#include "app/mainformunit.h"
#include "catalogue/nybookmanager.h"

NyMainComposeHost::NyMainComposeHost(TMainForm &form, NyBookManager &books) : form_(form), books_(books) {}

void NyMainComposeHost::SetMetaQuoteProcessor(NyMetaQuoteProcessor *processor) {
    metaquotes_ = processor ? processor : &plainmetaquotes_;
}

void NyMainComposeHost::SetImageRefresher(NyDynamicImageRefresher *refresher) {
    refresher_ = refresher ? refresher : &norefresher_;
}

bool NyMainComposeHost::IsExitRequested() const {
    return form_.IsExitRequested();
}

bool NyMainComposeHost::IsRebuildPending() const {
    return form_.Life().rebuildpending;
}

bool NyMainComposeHost::IsPreviewMode() const {
    // The daemon's window is a whole monitor: its pictures keep the sizes the options ask for.
    return form_.Mode().previewmode && !form_.Mode().daemonwindow;
}

double NyMainComposeHost::WindowScaleX() const {
    return form_.Mapping().scalex;
}

double NyMainComposeHost::WindowScaleY() const {
    return form_.Mapping().scaley;
}

std::string NyMainComposeHost::CurrentWord() const {
    return form_.Word().currentword;
}

std::string NyMainComposeHost::AwayMessage() const {
    return form_.Mode().awaymessage;
}

NyConfigManager<ConfigEntry> &NyMainComposeHost::ImageList() {
    return form_.WordState().imagelist;
}

std::string NyMainComposeHost::PickRandomQuote(BookStore *&book, ConfigEntryBook *&entry) {
    return books_.PickRandomQuote(book, entry);
}

const NyOptionReader &NyMainComposeHost::Options() const {
    return form_.Options();
}

void NyMainComposeHost::StopScreenAdvance() {
    form_.TimerScreenAdvance().SetEnabled(false);
}
