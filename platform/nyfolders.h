// Folder variables (%MyDocuments%, %APPDATA%, %APPDIR% ...) and the configuration folder, which
// ConfigDir.ini beside the program can redirect for portable use.
#pragma once

#include <string>

// Shell-folder ids as the folder table knows them; each maps to an XDG folder.
enum NySpecialFolder : int {
    CSIDL_PERSONAL = 5,
    CSIDL_FAVORITES = 6,
    CSIDL_STARTMENU = 11,
    CSIDL_DRIVES = 17,
    CSIDL_APPDATA = 26,
    CSIDL_COMMON_APPDATA = 35,
    CSIDL_SYSTEM = 37,
    CSIDL_PROGRAM_FILES = 38,
    CSIDL_MYPICTURES = 39,
    CSIDL_PROFILE = 40,
    CSIDL_PROGRAM_FILESX86 = 42,
};

// The running program's folder (+ '/' + subPath when given), always ending in '/'.
std::string GetExeDirectory(const char *subPath = nullptr);

// A text that would grow past `maxBytes` is cut there (never inside a UTF-8 character).
void ExpandPathMacros(std::string &text, size_t maxBytes = std::string::npos);
void ReplaceEnvVarMacro(std::string &text, const std::string &variable, size_t maxBytes = std::string::npos);
void ReplaceSpecialFolderMacro(std::string &text, const std::string &variable, int folderId, int fallbackId,
                               size_t maxBytes = std::string::npos);
std::string GetSpecialFolderPath(int folderId, const std::string &suffix = "");
void ExpandAppDirMacros(std::string &text, size_t maxBytes = std::string::npos);

bool ReadIniKeyValue(const std::string &filePath, const std::string &key, std::string &value);
bool IsVistaOrLater();
bool IsFolderWritable(const std::string &folder);
// problem, when given, gets one line when a folder to be made could not be (empty otherwise): the
// folder, the reason, and where the settings go instead if anywhere.
void ResolveConfigDir(std::string programDir, std::string &configDir, bool createIfMissing,
                      const std::string &productName, const std::string &defaultSubfolder, bool &portable,
                      std::string *problem = nullptr);
void CopyFileIfMissing(std::string srcDir, const std::string &fileName, std::string destDir,
                       bool createDestDir);
void DeleteVirtualStoreCopy(const std::string &path);
void EnsureSubfolder(const std::string &subfolder, std::string destRoot);
