// The viewer's icon: an eye, 64 x 64 pels, black and white on transparent.
#pragma once

#include "pm/pm.h"

const ICONDEF& SnoopIcon();
