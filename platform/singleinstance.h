// One running instance per program file name and user. The first start listens on a local socket in
// the user's runtime folder; a later start connects, hands its arguments over and is told to end. A
// lock file around the check keeps two starts at the same moment from both becoming the first, and a
// socket left behind by a crashed instance (nobody listening) is removed and taken over.
//
// The runtime folder is $XDG_RUNTIME_DIR when it is the user's own; without it, a private folder of the
// user's in the temporary folder ("Halvarn-<uid>", made with mode 0700), never the temporary folder
// itself: there another user could make the socket's or the lock's name first and so switch the check
// off, or answer in our place. That folder is checked before use (a folder, not a link; the user's
// own; nobody else may enter it); one that fails is not used: the check is skipped with one line on
// standard error, and the program runs. A socket file that belongs to another user is never trusted
// nor removed either. GUI thread only (Qt's event loop accepts and drops the handed-over arguments;
// the running instance ignores them).
#pragma once

#include <memory>
#include <string>
#include <vector>

class QLocalServer;

class NySingleInstance {
  public:
    enum class Outcome {
        First,      // this is the running instance now
        HandedOver, // another instance runs and has our arguments: end at once
        NotChecked, // the check could not be made; run
    };

    NySingleInstance();
    ~NySingleInstance();
    NySingleInstance(const NySingleInstance &) = delete;
    NySingleInstance &operator=(const NySingleInstance &) = delete;

    // programFileName: the program file's name without folder (e.g. "Tindrel" or "ssTindrel.scr").
    Outcome Init(const std::string &programFileName, const std::vector<std::string> &args);
    // The socket's path for a program file name (for tests and messages); empty without a fit folder.
    static std::string SocketPath(const std::string &programFileName);
    // The folder of the socket and its lock, made when it is missing; empty when it fails its check,
    // and then `problem` (when given) says why, naming the folder.
    static std::string InstanceFolder(std::string *problem = nullptr);

  private:
    std::unique_ptr<QLocalServer> server_;
};
