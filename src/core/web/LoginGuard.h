#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>

#include <chrono>
#include <mutex>

// Failed logins per client: logged once a minute per client with their number, and a
// client that fails kLimit times within a minute is refused for a minute, while every
// other client goes on as before. IPv6 clients count by their /64 network, which one
// machine may fill. Used by the request threads and the main tick, under its mutex.
class LoginGuard {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kLimit = 20;
    static constexpr std::chrono::seconds kMinute{60};

    // While a client is held back; the seconds it still has to wait, 0 when it is not.
    int HeldBack(const QHostAddress& client, Clock::time_point now);
    void Failed(const QHostAddress& client, Clock::time_point now);
    // Logs the counts a minute has not yet logged and forgets clients gone quiet.
    void Tick(Clock::time_point now);

private:
    struct Client {
        QString shown;               // the address as logged
        Clock::time_point firstFail; // of the current minute
        int fails = 0;               // within that minute
        int unlogged = 0;
        Clock::time_point nextLog;
        Clock::time_point heldUntil;
    };
    static void logFailures(Client& c, Clock::time_point now);

    std::mutex mutex_;
    QHash<QByteArray, Client> clients_;
};
