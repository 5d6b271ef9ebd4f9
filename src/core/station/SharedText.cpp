/*
 * Both accessors hold the one mutex, so a read never overlaps a write; set stores the text already
 * cut to capacity.
 */
#include "station/SharedText.h"

#include "base/TextCut.h"

QString SharedText::get() const {
    const std::lock_guard lock(mutex_);
    return text_;
}

void SharedText::set(const QString& text) {
    const std::lock_guard lock(mutex_);
    text_ = CutText(text, capacity_);
}
