#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// The 50 ms beat of every station: one timer runs the stations' ticks one after the
// other, where a timer per station woke the event loop 5,100 times a second with 255
// stations. Each station still sees its own ticks in order. Shared by the stations of
// the main thread, and gone with the last of them.
class StationTicker : public QObject {
public:
    static std::shared_ptr<StationTicker> Shared();
    StationTicker();

    // `tick` runs on every beat until Remove(owner).
    void Add(const void* owner, std::function<void()> tick);
    void Remove(const void* owner);

private:
    struct Entry {
        const void* owner;
        std::function<void()> tick;
    };
    void beat();

    QTimer timer_;
    // In the order the stations were made; a station removed during a beat leaves a
    // hole until the beat ends.
    std::vector<Entry> entries_;
    int ticking_ = 0; // beats running: a station's tick may run a nested event loop
};
