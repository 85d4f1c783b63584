// Whether the text panels can draw letters at all, and a plain word when they cannot.
//
// Qt draws text in a family it cannot find with whatever font fontconfig offers instead; only when
// no font at all covers the letters does every text panel show empty boxes, and nothing else says
// why. So at start-up the families the options name, then the fallback faces the project installs,
// are looked up through fontconfig; when none of them gives a font file that exists and covers the
// Latin letters, one line on standard error names the families asked for and the Debian packages
// that provide the faces. No Qt: testable headless with a fontconfig configuration of its own.
#pragma once

#include <string>
#include <vector>

// The line to say when none of the families nor the fallback faces resolves to a real font; empty
// when one does. configFile names a fontconfig configuration to use instead of the system's (tests).
std::string NyMissingFontLine(const std::vector<std::string> &families, const std::string &configFile = {});

// Says NyMissingFontLine on standard error, once per process, when it is not empty.
void NySayWhenNoFont(const std::vector<std::string> &families);
