#pragma once

#include "web/ReservedRoutes.h"
#include "web/TickBeat.h"

// "/-/health": 200 "ok" while the main tick ran within kMaxTickAgeSeconds, else 503 with
// the reason, for a load balancer or a service check. It looks at the tick itself, not
// at the snapshot, which a hung tick leaves as it was.
ReservedRoutes::Route HealthRoute(const TickBeat& beat);

inline constexpr double kMaxTickAgeSeconds = 5.0;
