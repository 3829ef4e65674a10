// The launcher records and model services the bind layer and the scripted
// driver use: the records, the model core, the capture actions and the
// start-up timing marks.
#pragma once

#include "launcher/boot_timing.h"
#include "launcher/input_actions.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_records.h"
