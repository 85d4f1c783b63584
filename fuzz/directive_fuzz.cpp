// Directive files through the field-file reader into the word index, then the pruning and a few
// lookups: the relations of arbitrary text must never hang or crash the index.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalogue/nyworder.h"
#include "foundation/tfieldfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    TFieldFile file;
    file.LoadFromText("fuzz.ksdirective", std::string(reinterpret_cast<const char *>(data), size));
    NyWorderT worder;
    worder.AddSynonyms(file.GetField("SYNONYMS", ""));
    worder.AddIsas(file.GetField("ISAS", ""));
    // Every third word gets a picture, so the pruning has something to reach.
    const NyStrSetT words = *worder.GetWords();
    int n = 0;
    for (const std::string &word : words) {
        if (n++ % 3 == 0)
            worder.AddEntry("/m/" + word + ".jpg", word);
    }
    worder.PostProcessWords();
    NyStrSetT pictures, sounds;
    n = 0;
    for (const std::string &word : *worder.GetWords()) {
        if (n++ > 20)
            break;
        worder.FindMatchingEntriesByWord(word, pictures, &sounds);
    }
    return 0;
}
