// The operations of the scheduled jobs bound to a Handler: one place for both start-ups.
#pragma once
#include "handler/handler.h"
#include "scheduler/scheduler.h"

namespace handler {

// Every job the edition runs (the scheduler's table decides which), ready for runCrons.
scheduler::Jobs ScheduledJobs(Handler& h, scheduler::Edition edition);

}  // namespace handler
