// The history: received lines in the owner-drawn list box, marked lines
// ("!" first) drawn red on cyan, at most usHistory lines kept.
#pragma once

#include "openwin.h"
#include "snoop.h"

// Appends a line, follows it, and removes the oldest lines beyond usHistory.
void AddHistoryLine(SNOOP* psn, const char* text);
// WM_DRAWITEM of the list: TRUE when the item was drawn here.
MRESULT DrawHistoryItem(APPWIN* win, OWNERITEM* item);
// WM_MEASUREITEM of the list: height in the low word, width in the high word.
MRESULT MeasureHistoryItem(APPWIN* win);
// Makes pfatList describe the client's font and has the list measure and
// draw every item again.
void BuildListFont(APPWIN* win);
