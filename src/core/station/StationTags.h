#pragma once

struct StationShared;

// Name, bit rate and, for WMA, title from the stream's header tags.
void Stream_ReadTags(StationShared& st);
// The current title from the stream's meta text.
void Stream_ReadTitle(StationShared& st);
