// Text helpers for the forms and the main form's logic: separator splits, path and command-line
// splitting, case, small text-file reads, canonical paths and memo lists.
//
// The class library's string of the original design is UTF-8 std::string here too; the only
// difference kept is its trim, which removes every byte from 0 to 32 (TrimClassLib).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of IsControlOrSpace (nychars.h) removed at both ends.
void TrimClassLib(std::string &text);

bool SplitAtFirstSeparator(std::string &text, std::string &head, const std::string &separator);
bool SplitAtLastSeparator(std::string &text, std::string &tail, const std::string &separator);
void SplitFolderNameExt(const std::string &path, std::string &folder, std::string &name, std::string &ext);
std::string GetCommandLineProgram(const std::string &commandLine, std::string &args);
std::string GetExtensionNoDot(const std::string &fileName);

// mode 2 = upper case (the only mode the system uses): ASCII a..z only.
void ChangeCase(std::string &text, int mode, bool newlineStartsSentence);

// Each line followed by CR LF. At most the first `maxBytes` of the file are read (never splitting a
// UTF-8 character); `cut` tells whether there was more.
bool LoadTextFileLines(std::string &out, const std::string &path, size_t maxBytes = SIZE_MAX,
                       bool *cut = nullptr);
std::string ReadSmallTextFile(const std::string &path);
std::string GetCanonicalLongPath(const std::string &path);
void JoinMemoPathLines(std::string &out, const std::vector<std::string> &memoLines, const std::string &separator);
