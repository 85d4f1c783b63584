// The INI reader on arbitrary text: parse, write back and read again. What is written must read
// back to the same entries, or a save would change settings nobody touched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    IniFile ini;
    ini.Parse(std::string(reinterpret_cast<const char *>(data), size));
    for (const std::string &section : ini.SectionNames())
        ini.Entries(section);
    const std::string written = ini.Serialize();
    IniFile again;
    again.Parse(written);
    if (again.Serialize() != written)
        std::abort();
    return 0;
}
