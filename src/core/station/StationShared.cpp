#include "station/StationShared.h"

void StationShared::WakeWorker() {
    // At most one wake-up is pending, so the semaphore's count stays at 0 or 1.
    if (!workerWoken_.exchange(true))
        workerBell_.release();
}

void StationShared::WaitForWork() {
    workerBell_.acquire();
    workerWoken_ = false;
}
