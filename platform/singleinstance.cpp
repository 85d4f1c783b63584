// The single-instance check; see singleinstance.h for the why.
#include "platform/singleinstance.h"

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

std::string RuntimeFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (IsOwnPrivateFolder(runtime.toStdString()))
        return runtime.toStdString();
    return QDir::tempPath().toStdString();
}

// False for a file of another user in the same place: it is not ours to talk to or remove.
bool ExistingFileIsOurs(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) != 0 || st.st_uid == getuid();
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

std::string NySingleInstance::SocketPath(const std::string &programFileName) {
    std::string name = programFileName;
    for (char &c : name)
        if (c == '/')
            c = '_';
    return RuntimeFolder() + "/" + name + "-" + std::to_string(getuid()) + ".instance";
}

NySingleInstance::Outcome NySingleInstance::Init(const std::string &programFileName,
                                                 const std::vector<std::string> &args) {
    if (server_)
        return Outcome::First;
    const std::string path = SocketPath(programFileName);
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
