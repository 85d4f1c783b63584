// The word voicer; see nywordvoicer.h for the why.
#include "catalogue/nywordvoicer.h"

TNyWordVoicer::TNyWordVoicer(NyProduct product) : worder(product) {}

TNyWordVoicer::~TNyWordVoicer() = default;

int32_t TNyWordVoicer::LoadWordsFromDirectory(const std::string &folders) {
    // One call scans every folder of the list, so the index is emptied here and nowhere else.
    worder.Clear();
    return static_cast<int32_t>(worder.ScanBookDirectory(folders));
}

void TNyWordVoicer::PostProcessWords() {
    worder.PostProcessWords();
}

void TNyWordVoicer::TriggerWord(const std::string &word) {
    NyStrSetT pictures;
    NyStrSetT sounds;
    const bool withSounds = GetProduct() == NyProduct::Tindrel;
    worder.FindMatchingEntriesByWord(word, pictures, withSounds ? &sounds : nullptr);
    if (OnWordTrigger)
        OnWordTrigger(word, &pictures, withSounds ? &sounds : nullptr);
}

std::string TNyWordVoicer::PickRandomEntry(NyStrSetT &set, bool remove) {
    lastPickedEntry = NyWorderT::PickRandomFromSet(set, remove, lastPickedEntry);
    return lastPickedEntry;
}
