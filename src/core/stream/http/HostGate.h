#pragma once

#include <QString>

#include <functional>

// Lets only so many connections to one server wait for their answer at once. Some
// servers read the requests of new connections one after another, so a crowd of
// connections that are up but whose requests come late (255 stations starting
// together on two cores) holds up every answer behind them until they time out.
class HostGate {
public:
    static constexpr int kInFlight = 24;

    // Waits for a place for `server` ("host:port"); without one, giveUp() said so first.
    HostGate(const QString& server, const std::function<bool()>& giveUp);
    ~HostGate();
    HostGate(const HostGate&) = delete;
    HostGate& operator=(const HostGate&) = delete;

    bool Entered() const { return entered_; }

private:
    QString server_;
    bool entered_ = false;
};
