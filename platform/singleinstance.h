// One running instance per program file name and user. The first start listens on a local socket in
// the user's runtime folder ($XDG_RUNTIME_DIR, else the temporary folder); a later start connects,
// hands its arguments over and is told to end. A lock file around the check keeps two starts at the
// same moment from both becoming the first, and a socket left behind by a crashed instance (nobody
// listening) is removed and taken over. A socket file that belongs to another user is never trusted
// nor removed: the check is then skipped and the program runs. GUI thread only (Qt's event loop
// accepts and drops the handed-over arguments; the running instance ignores them).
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
    // The socket's path for a program file name (for tests and messages).
    static std::string SocketPath(const std::string &programFileName);

  private:
    std::unique_ptr<QLocalServer> server_;
};
