#pragma once

#include "web/ReservedRoutes.h"
#include "web/WebSnapshot.h"

#include <QJsonObject>

// What the overview and the station pages show, as JSON for scripts: times in UTC as ISO
// 8601, colours as "#RRGGBB", stream addresses without their credentials, lists newest
// first as on the pages, and each station's phases of the last 24 hours.
QJsonObject StatusJsonOf(const WebSnapshot& snapshot);

// "/-/status.json".
ReservedRoutes::Route StatusJsonRoute();
