// The shared slot table: 16-bit words in Intel byte order, the viewer count
// at offset 0 and slot k at offset 2 * k, read and written here only, always
// while holding the semaphore.
#include "scryvel/slots.h"

#include <cstring>

#include "common/record_fields.h"

namespace {

USHORT get_word(const void* table, std::size_t offset) {
    return dos::fields::get_u16({static_cast<const std::uint8_t*>(table) + offset, 2}, 0);
}

void put_word(void* table, std::size_t offset, USHORT value) {
    dos::fields::put_u16({static_cast<std::uint8_t*>(table) + offset, 2}, 0, value);
}

constexpr std::size_t kCountOffset = 0;
// Slots count from 1 because offset 0 is the viewer count: slot 1 is at offset 2, slot 3 at offset
// 6.
constexpr std::size_t slot_offset(USHORT slot) { return 2u * slot; }

}  // namespace

USHORT SlotViewerCount(const void* pShare) { return get_word(pShare, kCountOffset); }

bool SlotTaken(const void* pShare, USHORT slot) { return get_word(pShare, slot_offset(slot)) != 0; }

// Leaves usSlot 0 when the table is unavailable or full; LoadParms, SaveParms and EraseParms then
// skip the profile.
void JoinSlots(SNOOP* psn) {
    psn->usSlot = 0;
    psn->pShare = nullptr;
    HSEM hsem = nullptr;
    SEL sel = 0;
    const USHORT rc = DosCreateSem(CSEM_PUBLIC, &hsem, kSlotSemaphore);
    if (rc == ERROR_ALREADY_EXISTS) {
        // Another viewer made the table; wait until it is ready.
        if (DosOpenSem(&hsem, kSlotSemaphore) == NO_ERROR) {
            DosSemWait(hsem, SEM_INDEFINITE_WAIT);
            if (DosGetShrSeg(kSlotSegment, &sel) == NO_ERROR) psn->pShare = MAKEP(sel, 0);
        } else {
            hsem = nullptr;
        }
    } else if (rc == NO_ERROR) {
        // Set before the segment exists, so a viewer waiting on the semaphore does not go on until
        // the table is zeroed.
        DosSemSet(hsem);
        if (DosAllocShrSeg(kSlotTableSize, kSlotSegment, &sel) == NO_ERROR) {
            psn->pShare = MAKEP(sel, 0);
            std::memset(psn->pShare, 0, kSlotTableSize);
        }
        // Cleared even if the allocation failed, or waiting viewers would block for ever.
        DosSemClear(hsem);
    } else {
        hsem = nullptr;
    }
    // pShare is set only after the semaphore was created or opened, so hsem is usable here.
    if (psn->pShare != nullptr) {
        DosSemRequest(hsem, SEM_INDEFINITE_WAIT);
        put_word(psn->pShare, kCountOffset, static_cast<USHORT>(SlotViewerCount(psn->pShare) + 1));
        // The lowest free slot wins: with 1 and 3 taken, this viewer gets 2. With none free it is
        // still counted.
        for (USHORT k = 1; k <= kSlotCount; ++k) {
            if (!SlotTaken(psn->pShare, k)) {
                put_word(psn->pShare, slot_offset(k), 1);
                psn->usSlot = k;
                break;
            }
        }
        DosSemClear(hsem);
    }
    psn->hsemShare = hsem;
}

// Undoes JoinSlots; a repeated call returns at once because pShare is null by then.
void LeaveSlots(SNOOP* psn) {
    if (psn->pShare == nullptr) return;
    DosSemRequest(psn->hsemShare, SEM_INDEFINITE_WAIT);
    // Without this test, a viewer with no slot would zero the count at offset 0.
    if (psn->usSlot != 0) put_word(psn->pShare, slot_offset(psn->usSlot), 0);
    put_word(psn->pShare, kCountOffset, static_cast<USHORT>(SlotViewerCount(psn->pShare) - 1));
    DosFreeSeg(SELECTOROF(psn->pShare));
    psn->pShare = nullptr;
    DosSemClear(psn->hsemShare);
    DosCloseSem(psn->hsemShare);
    psn->hsemShare = nullptr;
}
