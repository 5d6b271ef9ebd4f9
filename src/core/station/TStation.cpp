/*
 * Stores a station's settings, handing the worker its address and connect flag.
 */
#include "station/TStation.h"

void TStation::SetConfig(const StationConfig& config) {
    Config = config;
    Shared.URL.set(config.URL);
    Shared.Connect = config.Connect;
}
