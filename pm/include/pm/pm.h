// Our Presentation Manager subset: include this one header.
#pragma once

#include "pm/doscalls.h"
#include "pm/dossem.h"
#include "pm/os2def.h"
#include "pm/pmdlg.h"
#include "pm/pmgpi.h"
#include "pm/pmshl.h"
#include "pm/pmwin.h"
