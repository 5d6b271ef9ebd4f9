#pragma once

#include "settings/StationConfig.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class FSettings;
class IniDocument;
class StationEngine;
class StationHost;
struct TSettings;

// The list of stations: read at start-up, added, checked for duplicates, deleted on
// the next tick. A station's index is its position; its number names its section.
class StationRegistry : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 255;

    StationRegistry(StationHost& host, const FSettings& settingsStore, const TSettings& settings);
    ~StationRegistry() override;

    // Loads every "Channel<0..255>" section and starts each station by its Mode.
    void ReadStations();
    // The numbers of the stations ReadStations creates from a settings file, in its
    // order: sections sorted by name, each number once, at most kLimit.
    static QList<int> StationNumbers(const IniDocument& ini);
    // The station number a section stands for when the stations are read, else -1.
    static int SectionNumber(const QString& name);
    // A new station at the end of the list, its section written.
    StationEngine* CreateStation(int number, const QString& name);
    // The menu's "add station": the lowest free number, named "Station <number + 1>";
    // nullptr, after telling the operator, when the list is full.
    StationEngine* AddStation();
    // The lowest number no station uses, or -1.
    int FreeNumber() const;
    // True when no other station has this name or folder; otherwise tells the operator.
    bool CheckDouble(const QString& name, const QString& folder, int number);
    int GetStation_Index(int number) const;
    // A station for a section that appeared while the program runs: at the end of the
    // list, started by its Mode.
    StationEngine* AddFromSection(int number, const StationConfig& cfg);
    // Carries out a requested deletion, if one is pending.
    void DeleteStation();
    // Stops and removes the station at this index now; its section and recordings stay.
    void RemoveStation(int index);
    void Listen_Shutup();
    // Of the stations other than `number`: the one that has `fileName` open, or the one
    // with a lower number that records into the same file at `now`; "<number> (<name>)".
    QString RecorderOf(const QString& fileName, int number, const QDateTime& now) const;
    // Closes every station in index order.
    void CloseAll();

    int PendingDeleteIndex = -1;
    // Whether the pending deletion also erases the station's recordings.
    bool DeleteStationFiles = false;
    // Writes the position of every station window that moved since it was last saved.
    void SaveMovedWindows();
    int Count() const { return int(stations_.size()); }
    StationEngine* At(int index) const { return stations_[index].get(); }

Q_SIGNALS:
    // Windows follow the list: told of each new station, and of each station about to
    // go (deletion or close).
    void added(StationEngine* station);
    void removing(StationEngine* station);
    // A deleted station's part of the saved-files list is to go, its files too when asked.
    void filesToErase(int number, bool eraseFiles);

private:
    StationEngine* add(int number, const StationConfig& cfg, QPoint windowPos);
    static void startByMode(StationEngine& engine);

    StationHost& host_;
    const FSettings& store_;
    const TSettings& settings_;
    std::vector<std::unique_ptr<StationEngine>> stations_;
};

// Tiling: each window after the previous one, one pixel apart, starting a new row
// when the next would pass the client width. Windows keep their sizes.
QList<QPoint> OrderStation(const QList<QSize>& windows, int clientWidth);
