// What the request handlers need of the self-updater: a consistent copy of its state, and the
// apply step that puts the downloaded executable in place (runtime/updater.h).
#pragma once
#include "runtime/updater.h"

namespace handler {

using runtime::ApplyBusy;
using runtime::UpdateState;
using Updater = runtime::Updater;

}  // namespace handler
