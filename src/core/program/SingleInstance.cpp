#include "program/SingleInstance.h"

#include "base/Logging.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalSocket>

SingleInstance::SingleInstance(const QString& settingsFile, QObject* parent)
    : QObject(parent), settingsFile_(settingsFile), key_(KeyFor(settingsFile)) {
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            Q_EMIT activationRequested();
        }
    });
}

QString SingleInstance::KeyFor(const QString& settingsFile) {
    const QByteArray path = QFileInfo(settingsFile).absoluteFilePath().toUtf8();
    return QStringLiteral("tidewell-") +
           QString::fromLatin1(
               QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(16));
}

// The name lives in the abstract socket namespace: a program under systemd with a private
// /tmp (PrivateTmp=) still meets the others, and a crash leaves no socket file behind.
bool SingleInstance::Claim() {
    QLocalSocket other;
    other.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    other.connectToServer(key_);
    if (other.waitForConnected(500)) {
        other.write("raise\n");
        other.waitForBytesWritten(500);
        other.disconnectFromServer();
        qCInfo(lcShell).noquote() << "Tidewell already runs with" << settingsFile_
                                  << "- the running one was asked to show its window";
        return false;
    }
    server_.setSocketOptions(QLocalServer::AbstractNamespaceOption);
    if (server_.listen(key_))
        return true;
    // Another program took the name between the two steps.
    qCWarning(lcShell).noquote() << "Tidewell cannot hold" << settingsFile_ << "-"
                                 << server_.errorString();
    return false;
}
