#pragma once

#include "web/HttpServer.h"
#include "web/LoginGuard.h"
#include "web/RequestOrigin.h"
#include "web/RequestQueue.h"
#include "web/ReservedRoutes.h"
#include "web/WebSnapshot.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

// A remote start or stop, for the station at a position of the list.
struct HttpCommand {
    enum Code : quint8 { Run = 0, Stop = 1, Record = 2, StopRec = 3 };
    quint16 Index;
    Code Command;
    bool operator==(const HttpCommand&) const = default;
};

// The status pages as a request handler. Requests read the snapshot the main tick last
// published; what they ask to change waits in queues that the main tick drains, so no
// request thread ever touches a station. Before a page is built, a request must name
// this machine (while no login is set), must not come from a client held back for
// guessing, must log in, and, to change anything, must be a GET from no other site.
class WebStatus : public HttpHandler {
public:
    // Commands, and clears, that may wait at once.
    static constexpr std::size_t kQueueBound = 64;

    explicit WebStatus(QString versionText) : versionText_(std::move(versionText)) {}

    void Publish(std::shared_ptr<const WebSnapshot> snapshot);
    std::shared_ptr<const WebSnapshot> Latest() const;

    // IdHTTPServerCommandGet.
    HttpResponse Handle(const HttpRequest& request) override;

    // The main thread's side: the oldest waiting command, and every waiting clear (a
    // station name; empty for all stations, "*" for the event log).
    std::optional<HttpCommand> TakeCommand();
    QStringList TakeClears();
    // Logs the failed logins of the last minute; main tick.
    void Tick();
    // The pages under "/-/"; filled before the server starts.
    ReservedRoutes& Routes() { return routes_; }

private:
    std::optional<HttpResponse> refusal(const WebSnapshot& snap, const HttpRequest& request);
    bool ClearStationInfo(const WebSnapshot& snap, const QString& name, const HttpRequest& request,
                          QStringList& page);
    bool HTTP_RunStopRecord(const WebSnapshot& snap, const QString& name,
                            const HttpRequest& request, QStringList& page);

    const QString versionText_;
    const HostCheck hosts_;
    ReservedRoutes routes_;
    LoginGuard logins_;
    mutable std::mutex mutex_; // the snapshot and the two queues
    std::shared_ptr<const WebSnapshot> snapshot_;
    RequestQueue<HttpCommand> HttpCommandQueue{kQueueBound};
    RequestQueue<QString> clears_{kQueueBound};
};
