// Viewer slots: the table of taken slots that all running viewers of a user
// share, in a named shared segment guarded by a named system semaphore.
#pragma once

#include "scryvel/snoop_instance.h"

inline constexpr const char* kSlotSemaphore = "\\sem\\vel\\Velmora.snp";
inline constexpr const char* kSlotSegment = "\\sharemem\\vel\\Velmora.snp";
inline constexpr USHORT kSlotCount = 16;
inline constexpr USHORT kSlotTableSize = 2 + 2 * kSlotCount;  // 34 bytes

// Joins the table (the first viewer makes it) and takes the first free
// slot: usSlot 1 to 16, or 0 when none is free or the table cannot be
// reached (pShare then null).
void JoinSlots(SNOOP* psn);
// Gives the slot back and leaves the table; nothing without a table.
void LeaveSlots(SNOOP* psn);

// The table's fields: the number of viewers that joined and did not leave,
// and whether slot k (1 to 16) is taken.
USHORT SlotViewerCount(const void* pShare);
bool SlotTaken(const void* pShare, USHORT slot);
