#pragma once
// The whole seam between the portable code and a platform.
#include "platform/net.h"
#include "platform/system.h"
#include "platform/ui.h"
