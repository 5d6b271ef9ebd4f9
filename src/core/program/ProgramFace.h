#pragma once

#include "program/SettingsEditor.h"
#include "program/StationEditor.h"

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

class StationEngine;
class TLanguage;
struct TSettings;

// The program as its windows and dialogs see it: what they show and the actions they
// forward, nothing more. Events reach the windows as signals; nothing here is null
// once the program is made.
class ProgramFace : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual TLanguage& Language() = 0;
    // "Quorvane Tidewell (<version>)".
    virtual QString Caption() const = 0;
    // The second stage of start-up, from the main window's first timer tick.
    virtual void InitProgram() = 0;
    virtual void Shutdown() = 0;
    virtual bool StartsInTray() const = 0;
    // Whether a listening device is chosen.
    virtual bool OutputDeviceChosen() const = 0;
    // The stored bounds of the main window, pulled onto a screen of that size.
    virtual QRect MainWindowBounds(const QSize& screen) const = 0;
    virtual void SaveMainWindowBounds(const QRect& bounds) = 0;

    // The stations in index order.
    virtual QList<StationEngine*> StationList() const = 0;
    // The menu's "add station": null, after telling the operator, when the list is full.
    virtual StationEngine* AddStation() = 0;

    // The settings dialog's editor of the program's settings, and the end of the
    // dialog: saved when confirmed, reloaded in every case.
    virtual SettingsEditor EditSettings() = 0;
    virtual void SettingsEdited(bool saved) = 0;
    // The test message of the settings dialog, with the values as typed. False, after
    // telling the operator, when a field it needs is empty.
    virtual bool SendTestEmail(const TSettings& typed) = 0;
    // The station dialog's editor, over the codec catalogue and the station list.
    virtual StationEditor EditStation() = 0;

Q_SIGNALS:
    void stationAdded(StationEngine* station);
    void stationRemoving(StationEngine* station);
    // The mail sender's progress, on the main thread.
    void mailProgress(const QString& text, const QString& heading);
    void mailProgressEnded();
};
