// The INI reader on arbitrary text: parse, write back and read again. What is written must read
// back to the same text, or every save would change settings nobody touched. A leading byte-order
// mark is the encoding's, which the settings file handles before the INI reader sees the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text(reinterpret_cast<const char *>(data), size);
    while (text.starts_with("\xEF\xBB\xBF"))
        text.erase(0, 3);
    IniFile ini;
    ini.Parse(text);
    for (const std::string &section : ini.SectionNames())
        ini.Entries(section);
    const std::string written = ini.Serialize();
    IniFile again;
    again.Parse(written);
    if (again.Serialize() != written)
        std::abort();
    return 0;
}
