/*
 * Hands a path under the reserved prefix to the route registered for its first segment, passing on
 * the rest of the raw path.
 */
#include "web/ReservedRoutes.h"

std::optional<HttpResponse> ReservedRoutes::Handle(const HttpRequest& request,
                                                   const WebSnapshot& snap) const {
    if (!request.rawPath.startsWith(kPrefix))
        return std::nullopt;
    const QByteArray path = request.rawPath.mid(qsizetype(qstrlen(kPrefix)));
    const qsizetype slash = path.indexOf('/');
    const QByteArray segment = slash < 0 ? path : path.left(slash);
    const auto route = routes_.constFind(segment);
    if (route == routes_.constEnd())
        return std::nullopt;
    // For "/-/recordings/x" the segment is "recordings" and rest is "/x"; for "/-/metrics" rest is
    // empty.
    return (*route)(request, snap, slash < 0 ? QByteArray() : path.mid(slash));
}
