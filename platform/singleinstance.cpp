// The single-instance check; see singleinstance.h for the why.
#include "platform/singleinstance.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringList>

namespace {

constexpr int kLockWaitMs = 5000;
constexpr int kConnectMs = 1000;
constexpr int kWriteMs = 2000;

bool IsOwnPrivateFolder(const std::string &path) {
    struct stat st {};
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == getuid();
}

// What keeps a folder from holding the socket and its lock: it must be a folder (a link to one could be
// pointed elsewhere by whoever owns the link), the user's own, and closed to everybody else. Empty when
// nothing does.
std::string PrivateFolderProblem(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return path + " cannot be used: " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return path + " is not a folder";
    if (st.st_uid != getuid())
        return path + " belongs to another user";
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return path + " is open to other users (mode " + mode + ", not 0700)";
    }
    return {};
}

// False for a file of another user in the same place: it is not ours to talk to or remove.
bool ExistingFileIsOurs(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) != 0 || st.st_uid == getuid();
}

std::string SocketIn(const std::string &folder, const std::string &programFileName) {
    std::string name = programFileName;
    for (char &c : name)
        if (c == '/')
            c = '_';
    return folder + "/" + name + "-" + std::to_string(getuid()) + ".instance";
}

void DropHandedOverArguments(QLocalServer *server) {
    while (QLocalSocket *socket = server->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { socket->readAll(); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

} // namespace

NySingleInstance::NySingleInstance() = default;
NySingleInstance::~NySingleInstance() = default;

std::string NySingleInstance::InstanceFolder(std::string *problem) {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (IsOwnPrivateFolder(runtime.toStdString()))
        return runtime.toStdString();
    std::string folder = QDir::tempPath().toStdString();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += "/Halvarn-" + std::to_string(getuid());
    // Made private from the start; a folder that was there already is checked like one made now.
    std::string why;
    if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        why = folder + " cannot be made: " + std::strerror(errno);
    else
        why = PrivateFolderProblem(folder);
    if (why.empty())
        return folder;
    if (problem)
        *problem = why;
    return {};
}

std::string NySingleInstance::SocketPath(const std::string &programFileName) {
    const std::string folder = InstanceFolder();
    return folder.empty() ? std::string() : SocketIn(folder, programFileName);
}

NySingleInstance::Outcome NySingleInstance::Init(const std::string &programFileName,
                                                 const std::vector<std::string> &args) {
    if (server_)
        return Outcome::First;
    std::string problem;
    const std::string folder = InstanceFolder(&problem);
    if (folder.empty()) {
        std::fprintf(stderr, "%s: not checking for another running instance: %s\n", programFileName.c_str(),
                     problem.c_str());
        return Outcome::NotChecked;
    }
    const std::string path = SocketIn(folder, programFileName);
    const std::string lockPath = path + ".lock";
    if (!ExistingFileIsOurs(path) || !ExistingFileIsOurs(lockPath))
        return Outcome::NotChecked;

    QLockFile lock(QString::fromStdString(lockPath));
    if (!lock.tryLock(kLockWaitMs))
        return Outcome::NotChecked;

    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(path));
    if (socket.waitForConnected(kConnectMs)) {
        QStringList list;
        for (const std::string &arg : args)
            list << QString::fromStdString(arg);
        QByteArray data;
        QDataStream stream(&data, QIODevice::WriteOnly);
        stream << list;
        socket.write(data);
        socket.waitForBytesWritten(kWriteMs);
        socket.disconnectFromServer();
        return Outcome::HandedOver;
    }

    // Nobody listens: a socket file left by an instance that ended without removing it goes.
    QLocalServer::removeServer(QString::fromStdString(path));
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(QString::fromStdString(path)))
        return Outcome::NotChecked;
    QObject::connect(server.get(), &QLocalServer::newConnection, server.get(),
                     [s = server.get()] { DropHandedOverArguments(s); });
    server_ = std::move(server);
    return Outcome::First;
}
