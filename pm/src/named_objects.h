// Named system semaphores and shared segments (pm/dossem.h): the hooks the
// RAM semaphore calls use to hand system semaphore handles over.
#pragma once

#include "pm/os2def.h"

namespace pm::named {

// True when hsem is a system semaphore handle of this process.
bool is_system_semaphore(HSEM hsem);
USHORT request(HSEM hsem, LONG timeout);
USHORT wait(HSEM hsem, LONG timeout);
USHORT set(HSEM hsem);
USHORT clear(HSEM hsem);

}  // namespace pm::named
