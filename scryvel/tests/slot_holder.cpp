// A stand-in viewer for the slot tests: joins the slot table, prints its
// slot and the viewer count, and leaves when its standard input ends.
#include <cstdio>

#include "scryvel/slots.h"

int main() {
    SNOOP s{};
    JoinSlots(&s);
    std::printf("%u %u\n", static_cast<unsigned>(s.usSlot),
                static_cast<unsigned>(s.pShare != nullptr ? SlotViewerCount(s.pShare) : 0));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    LeaveSlots(&s);
    return 0;
}
