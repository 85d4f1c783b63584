// The quote books: a catalogue of the book files, each entry coupling the book's quotes with the
// pictures that lie beside it. The scene builder asks the manager for a random quote when a text panel
// has nothing else to show, and that quote's entry may then provide the screen's pictures.
//
// For now the library is empty: no book is read, so no quote can be drawn and PickRandomQuote answers
// "No quotes found." with no book and no entry, exactly as a library without any enabled book does.
// The entry type already carries its picture list, so a stand-alone book entry (the meta-quote
// processor's dynamic book) works as it will. GUI thread only.
#pragma once

#include <memory>
#include <string>

#include "catalogue/nyconfigmanager.h"

// The quotes of one book file; filled once the quote books are read.
class BookStore;

class ConfigEntryBook : public ConfigEntry {
  public:
    // A stand-alone entry: no path, no name, no quotes, an empty picture list.
    ConfigEntryBook();
    // The entry for a found book file; its name ignores the root.
    ConfigEntryBook(const std::string &path, const std::string &root);
    ~ConfigEntryBook() override;
    ConfigEntryBook(const ConfigEntryBook &) = delete;
    ConfigEntryBook &operator=(const ConfigEntryBook &) = delete;

    // The pictures that belong to the book; 0 when there is no picture list.
    int GetImageCount() const;
    NyConfigManager<ConfigEntry> *GetImageCatalogue() { return images.get(); }

  private:
    // Duplicate names are not marked: pictures of different folders may share a name.
    std::unique_ptr<NyConfigManager<ConfigEntry>> images;
};

class NyBookManager : public NyConfigManager<ConfigEntryBook> {
  public:
    explicit NyBookManager(NyProduct product = NyProduct::Tindrel);

    // A quote drawn at random across the enabled books, with its store and entry; "No quotes found."
    // with both none when the enabled books hold no quote.
    std::string PickRandomQuote(BookStore *&store, ConfigEntryBook *&entry);
};
