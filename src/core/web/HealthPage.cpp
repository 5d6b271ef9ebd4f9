/*
 * Builds the health route's handler. Any path after the route gives 404. A tick that never ran, or
 * whose last run is older than kMaxTickAgeSeconds, gives 503; otherwise it gives 200.
 */
#include "web/HealthPage.h"

ReservedRoutes::Route HealthRoute(const TickBeat& beat) {
    // The lambda holds beat by reference, so beat must outlive the route.
    return [&beat](const HttpRequest&, const WebSnapshot&, const QByteArray& rest) {
        if (!rest.isEmpty())
            return TextResponse(404, "not found");
        const std::optional<double> age = beat.AgeSeconds();
        if (!age)
            return TextResponse(503, "the main tick has not run yet");
        if (*age > kMaxTickAgeSeconds)
            return TextResponse(503, "the main tick has not run for " +
                                         QByteArray::number(*age, 'f', 1) + " s");
        return TextResponse(200, "ok");
    };
}
