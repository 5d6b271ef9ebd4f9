/*
 * Implements the codec layer's calls over a process-wide driver table, filled with three built-in
 * drivers on first use. Each call copies the table or finds one entry under its lock, then works
 * without the lock held. An open handle holds a shared reference to its driver, which is what
 * makes removal fail while the driver is in use.
 */
#include "codec/AcmLayer.h"

#include "codec/AcmDriver.h"
#include "codec/LameDriver.h"
#include "codec/PcmDriver.h"
#include "codec/StreamCopyDriver.h"

#include <cstring>
#include <mutex>
#include <vector>

// The handle's shared reference keeps the driver alive and raises its use count, which blocks
// acmDriverRemove.
struct AcmOpenDriver {
    HACMDRIVERID id = 0;
    std::shared_ptr<AcmDriver> driver;
};

namespace {

struct Installed {
    HACMDRIVERID id;
    std::shared_ptr<AcmDriver> driver;
};

// The installed drivers; callers take a copy so that no lock is held while a
// driver works or a callback runs.
class DriverTable {
public:
    // The built-in drivers receive ids 1, 2 and 3, in this order.
    DriverTable() {
        add(std::make_shared<LameDriver>());
        add(std::make_shared<PcmDriver>());
        add(std::make_shared<StreamCopyDriver>());
    }
    HACMDRIVERID add(std::shared_ptr<AcmDriver> driver) {
        const std::lock_guard lock(mutex_);
        // Ids only grow and are never reused, even after a removal.
        drivers_.push_back({++lastId_, std::move(driver)});
        return lastId_;
    }
    bool remove(HACMDRIVERID id) {
        const std::lock_guard lock(mutex_);
        return std::erase_if(drivers_, [id](const Installed& d) {
                   // A use count of 1 means only the table holds the driver. An open handle, or a
                   // copy taken by all() or find() at the same moment, makes the removal fail.
                   return d.id == id && d.driver.use_count() == 1;
               }) > 0;
    }
    std::vector<Installed> all() const {
        const std::lock_guard lock(mutex_);
        return drivers_;
    }
    std::shared_ptr<AcmDriver> find(HACMDRIVERID id) const {
        const std::lock_guard lock(mutex_);
        for (const Installed& d : drivers_)
            if (d.id == id)
                return d.driver;
        return nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Installed> drivers_;
    HACMDRIVERID lastId_ = 0;
};

DriverTable& drivers() {
    // Built on first use. A function-local static is initialised only once, even across threads.
    static DriverTable table;
    return table;
}

} // namespace

WAVEFORMATEX FormatHead(const QByteArray& block) {
    WAVEFORMATEX head;
    // A shorter block leaves the head at its zero defaults.
    if (block.size() >= qsizetype(sizeof head))
        std::memcpy(&head, block.constData(), sizeof head);
    return head;
}

QByteArray FormatBlock(const WAVEFORMATEX& head, const QByteArray& tail) {
    return QByteArray(reinterpret_cast<const char*>(&head), sizeof head) + tail;
}

MMRESULT acmMetrics(quint32 metric, quint32* value) {
    if (metric != ACM_METRIC_MAX_SIZE_FORMAT || !value)
        return MMSYSERR_INVALPARAM;
    *value = sizeof(WAVEFORMATEX);
    for (const Installed& d : drivers().all())
        *value = std::max(*value, d.driver->MaxFormatSize());
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverEnum(const ACMDRIVERENUMCB& callback) {
    for (const Installed& d : drivers().all())
        if (!callback(d.id))
            break;
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverDetails(HACMDRIVERID id, QString* longName) {
    const auto driver = drivers().find(id);
    if (!driver)
        return MMSYSERR_INVALHANDLE;
    *longName = driver->LongName();
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverOpen(HACMDRIVER* driver, HACMDRIVERID id) {
    auto found = drivers().find(id);
    if (!found)
        return MMSYSERR_INVALHANDLE;
    // A driver that refuses to open yields an error, and no handle is created.
    if (!found->Open())
        return MMSYSERR_ERROR;
    *driver = new AcmOpenDriver{id, std::move(found)};
    return MMSYSERR_NOERROR;
}

MMRESULT acmDriverClose(HACMDRIVER driver) {
    if (!driver)
        return MMSYSERR_INVALHANDLE;
    delete driver;
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatEnum(HACMDRIVER driver, const QByteArray& source, const ACMFORMATENUMCB& callback,
                       quint32 flags) {
    // Only the convert mode is supported, and the source must hold at least a full 18-byte head.
    if (!(flags & ACM_FORMATENUMF_CONVERT) || source.size() < qsizetype(sizeof(WAVEFORMATEX)))
        return MMSYSERR_INVALPARAM;
    std::vector<Installed> list =
        driver ? std::vector<Installed>{{driver->id, driver->driver}} : drivers().all();
    for (const Installed& d : list)
        for (const ACMFORMATDETAILS& details : d.driver->FormatsFrom(FormatHead(source)))
            if (!callback(d.id, details))
                return MMSYSERR_NOERROR;
    return MMSYSERR_NOERROR;
}

MMRESULT acmFormatSuggest(HACMDRIVER driver, const QByteArray& source, QByteArray* dest,
                          quint32 destSize, quint32 flags) {
    if (!dest || !(flags & ACM_FORMATSUGGESTF_WFORMATTAG))
        return MMSYSERR_INVALPARAM;
    // The caller's chosen tag is read before dest can be overwritten.
    const quint16 tag = FormatHead(*dest).wFormatTag;
    std::vector<Installed> list =
        driver ? std::vector<Installed>{{driver->id, driver->driver}} : drivers().all();
    for (const Installed& d : list) {
        QByteArray suggested;
        // The first driver that suggests a format wins. A suggestion larger than destSize fails at
        // once, without trying the remaining drivers.
        if (d.driver->Suggest(source, tag, &suggested)) {
            if (quint32(suggested.size()) > destSize)
                return MMSYSERR_INVALPARAM;
            *dest = suggested;
            return MMSYSERR_NOERROR;
        }
    }
    return ACMERR_NOTPOSSIBLE;
}

AcmDriver& OpenedDriver(HACMDRIVER driver) {
    // Expects a handle from a successful acmDriverOpen that has not been closed.
    return *driver->driver;
}

HACMDRIVERID acmDriverAdd(std::shared_ptr<AcmDriver> driver) {
    return drivers().add(std::move(driver));
}

MMRESULT acmDriverRemove(HACMDRIVERID id) {
    return drivers().remove(id) ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
}
