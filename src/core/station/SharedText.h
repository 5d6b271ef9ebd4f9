#pragma once

#include <QString>

#include <mutex>

// A text written by one thread and read by another, cut to its capacity when stored.
class SharedText {
public:
    explicit SharedText(int capacity) : capacity_(capacity) {}
    QString get() const;
    void set(const QString& text);

private:
    mutable std::mutex mutex_;
    QString text_;
    int capacity_;
};
