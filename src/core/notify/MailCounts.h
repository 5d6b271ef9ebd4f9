#pragma once

#include <QtGlobal>

// What became of the notices since the program started.
struct MailCounts {
    quint64 Sent = 0;
    quint64 Failed = 0;  // attempts that did not get a notice through; it stays queued
    quint64 Dropped = 0; // given up: incomplete settings, or refused for good
};
