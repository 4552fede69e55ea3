// The history: received lines in the owner-drawn list box, marked lines
// ("!" first) drawn red on cyan, at most usHistory lines kept. The view
// follows the newest line unless the user scrolled away from it; lines can be
// selected, copied and searched for.
#pragma once

#include "framework/app_window.h"
#include "scryvel/snoop_instance.h"

// Appends a line and removes the oldest lines beyond usHistory. The view
// follows the new line when it showed the newest one; otherwise it stays and
// the line is counted for the status line.
void AddHistoryLine(SNOOP* psn, const char* text);
// The list's view changed (LN_SCROLL): back at the newest line, the view
// follows again and the count of new lines is dropped.
void HistoryScrolled(SNOOP* psn);
// Shows the reader's status text, with the count of the lines that arrived
// since the user scrolled back while there are any.
void ShowStatus(SNOOP* psn);
// WM_DRAWITEM of the list: TRUE when the item was drawn here.
MRESULT DrawHistoryItem(APPWIN* win, OWNERITEM* item);
// WM_MEASUREITEM of the list for item `index`: height in the low word, the
// item's width in the list font in the high word.
MRESULT MeasureHistoryItem(APPWIN* win, SHORT index);
// Makes pfatList describe the client's font and has the list measure and
// draw every item again.
void BuildListFont(APPWIN* win);
// Offers the selected lines, one per line, to other programs (the CLIPBOARD
// and PRIMARY selections). Nothing happens when no line is selected.
void CopySelectedLines(APPWIN* win);
// Selects and shows the line before `from` (LIT_END: the newest line
// included) that holds `text`, searching towards the oldest line and then
// on from the newest. Lines and text are compared as the characters they
// show (a UTF-8 line as UTF-8, any other as code page 850, the typed text
// as its entry field shows it), letters of ASCII and Latin-1 without regard
// to case. The index found, or LIT_NONE (an empty text finds nothing).
SHORT FindHistoryLine(SNOOP* psn, const char* text, SHORT from);
