// The quote books; see nybookmanager.h.
#include "catalogue/nybookmanager.h"

ConfigEntryBook::ConfigEntryBook() : images(std::make_unique<NyConfigManager<ConfigEntry>>()) {
    images->SetCheckDuplicates(false);
}

ConfigEntryBook::ConfigEntryBook(const std::string &path, const std::string & /*root*/)
    : ConfigEntry(path), images(std::make_unique<NyConfigManager<ConfigEntry>>()) {
    images->SetCheckDuplicates(false);
}

ConfigEntryBook::~ConfigEntryBook() = default;

int ConfigEntryBook::GetImageCount() const {
    return images ? images->GetCount() : 0;
}

NyBookManager::NyBookManager(NyProduct product) : NyConfigManager<ConfigEntryBook>(product) {}

std::string NyBookManager::PickRandomQuote(BookStore *&store, ConfigEntryBook *&entry) {
    store = nullptr;
    entry = nullptr;
    return "No quotes found.";
}
