// The scroll state of a framework client: record count and longest record,
// first record and column shown, and the frame's scroll bars when it has any.
// Callers must keep pos <= count; afterwards the position is within the
// scroll range.
#pragma once

#include "framework/app_window.h"

void SetVScroll(APPWIN* win, USHORT pos, USHORT count);
void SetHScroll(APPWIN* win, USHORT pos, USHORT count);
