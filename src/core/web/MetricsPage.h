#pragma once

#include "web/ReservedRoutes.h"
#include "web/TickBeat.h"
#include "web/WebSnapshot.h"

#include <QByteArray>

#include <optional>

// The program in the Prometheus text format, for a fleet watched from one place: per
// station (labelled with its name and its number, which tells apart stations of one
// name) its link, detectors, buffer, recording and what it wrote; for the program its
// disk, mail, start, main tick and version. Each scrape fills the client library's metric
// records from the snapshot and has its serializer write them: concurrent scrapes share
// nothing, and no registry's locks and label maps cost time per sample.
QByteArray MetricsText(const WebSnapshot& snapshot, std::optional<double> tickAgeSeconds);

// "/-/metrics".
ReservedRoutes::Route MetricsRoute(const TickBeat& beat);
