#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

// Signals from outside as Qt signals on the event loop's thread: SIGINT and SIGTERM
// (Ctrl+C, kill, a logout, a service stop), so that the program can shut down in
// order, files closed with their tags and the saved-files list written; and, once
// asked for, SIGHUP (the service's reload). Only one instance may exist.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    UnixSignals();
    ~UnixSignals() override;

    // SIGHUP from now on comes as reloadRequested instead of ending the program.
    void CatchReload();

Q_SIGNALS:
    void stopRequested();
    void reloadRequested();

private:
    void onSignal();

    std::unique_ptr<QSocketNotifier> notifier_;
};
