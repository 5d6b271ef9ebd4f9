#pragma once

// How far a saved change of a station's settings reaches, which the station dialog
// returns: nothing (closed without saving), nothing yet (the form needs mending), or a
// change that needs no restart, a new recording, or a new connection.
enum class StationChange : int {
    Cancelled = -1,
    Refused = 0,
    NoRestart = 1,
    Recording = 2,
    Address = 3,
};
