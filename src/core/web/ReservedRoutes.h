#pragma once

#include "web/HttpServer.h"
#include "web/WebSnapshot.h"

#include <QByteArray>
#include <QHash>

#include <functional>
#include <optional>

// The program's own pages beside the status pages, under the reserved prefix "/-/",
// where no station name can reach: the first path segment names the page's handler
// ("/-/metrics", "/-/recordings/..."). Handlers are added before the server starts and
// only read afterwards; they run on the server's threads and read the snapshot.
class ReservedRoutes {
public:
    static constexpr const char* kPrefix = "/-/";

    // The request, the snapshot it is answered from, and the raw path after the segment
    // (with its leading "/", or empty).
    using Route = std::function<HttpResponse(const HttpRequest& request, const WebSnapshot& snap,
                                             const QByteArray& rest)>;

    void Add(const QByteArray& segment, Route route) { routes_.insert(segment, std::move(route)); }
    // The answer of the handler the path names; none for a path outside the prefix or
    // a segment without a handler.
    std::optional<HttpResponse> Handle(const HttpRequest& request, const WebSnapshot& snap) const;

private:
    QHash<QByteArray, Route> routes_;
};
