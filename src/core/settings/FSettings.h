#pragma once

#include "settings/TSettings.h"

#include <QRect>
#include <QSize>
#include <QString>

// Storage of the "Settings" section of the settings file.
class FSettings {
public:
    explicit FSettings(QString settingsFile);

    const QString& fileName() const { return file_; }
    // The folder the recordings go to when nothing else is set: "Record" beside
    // the settings file.
    QString DefaultRoot() const;

    void LoadSettings(TSettings& s) const;
    bool SaveSettings(const TSettings& s) const;

    // The stored window bounds, pulled back onto a screen of the given size.
    QRect LoadMainWindowPos(const QSize& screen) const;
    void SaveMainWindowPos(const QRect& bounds) const;

    int ReadListenChannel() const;
    bool WriteListenChannel(int number) const;

private:
    QString file_;
};
