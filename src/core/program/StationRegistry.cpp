/*
 * Owns the station engines in a vector, where a station's position is its index and its number
 * names its "Channel<n>" settings section. Stations enter through add, which creates the engine,
 * wires its status signals to the log and emits added. They leave through RemoveStation or
 * CloseAll, which emit removing before the engine is destroyed. Deletion takes two steps: an
 * editor sets PendingDeleteIndex and DeleteStationFiles, and DeleteStation later erases the
 * sections, removes the station and emits filesToErase.
 */
#include "program/StationRegistry.h"

#include "base/Logging.h"
#include "lang/TLanguage.h"
#include "settings/FSettings.h"
#include "settings/IniFile.h"
#include "station/StationEngine.h"
#include "station/StationHost.h"

#include <QDir>

#include <algorithm>

namespace {

// A station folder in normal form, so that every spelling of one folder below the root
// compares equal: either separator, "./", "x/..", leading and trailing separators.
QString folderKey(const QString& folder) {
    QString path = QDir::cleanPath(QString(folder).replace(u'\\', u'/'));
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    // For example, "/a/b", "a\\b\\" and "./a/b" all key as "a/b"; a path that cleans to "." keys
    // as empty.
    return path == QLatin1String(".") ? QString() : path;
}

} // namespace

StationRegistry::StationRegistry(StationHost& host, const FSettings& settingsStore,
                                 const TSettings& settings)
    : host_(host), store_(settingsStore), settings_(settings) {}

StationRegistry::~StationRegistry() {
    CloseAll();
}

StationEngine* StationRegistry::add(int number, const StationConfig& cfg, QPoint windowPos) {
    // Count() before the push is the new station's index, so it always lands at the end.
    auto engine = std::make_unique<StationEngine>(host_, Count(), number, cfg, settings_.Buffer);
    engine->SetStoredWindowPos(windowPos);
    engine->Set_Sound(settings_.DeviceIndex > 0);
    engine->InitParms();
    StationEngine* raw = engine.get();
    // Each lambda uses the engine as its context, so the connection ends when that engine is
    // destroyed.
    QObject::connect(raw, &StationEngine::statusWordChanged, raw, [raw](const QString& word) {
        qCInfo(lcShell).noquote() << raw->Station().Config.Name + QStringLiteral(": ") + word;
    });
    QObject::connect(raw, &StationEngine::statusLineChanged, raw, [raw](const QString& line) {
        if (!line.isEmpty())
            qCInfo(lcShell).noquote() << raw->Station().Config.Name + QStringLiteral(" | ") + line;
    });
    QObject::connect(raw, &StationEngine::labelsChanged, raw,
                     [raw](const QString& name, const QString& title) {
                         qCInfo(lcShell).noquote()
                             << raw->Station().Config.Name + QStringLiteral(": stream \"") + name +
                                    QStringLiteral("\", title \"") + title + u'"';
                     });
    stations_.push_back(std::move(engine));
    Q_EMIT added(raw);
    return raw;
}

// "Channel" followed by a decimal number from 0 to 255; -1 for any other name.
int StationRegistry::SectionNumber(const QString& name) {
    if (!name.startsWith(QLatin1String("Channel")))
        return -1;
    const QString rest = name.mid(7);
    bool ok = false;
    const int n = rest.toInt(&ok, 10);
    const bool digits = !rest.isEmpty() && std::all_of(rest.begin(), rest.end(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    // For example, "Channel007" gives 7, while "Channel", "Channel+7", "Channel 7" and
    // "Channel256" give -1. The prefix test is case-sensitive.
    return ok && digits && n <= 255 ? n : -1;
}

QList<int> StationRegistry::StationNumbers(const IniDocument& ini) {
    QStringList names = ini.sections();
    // Sections are sorted as text, not by number: Channel1, Channel10, Channel2 give 1, 10, 2.
    // "Channel7" and "Channel07" both give 7, which is kept once.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QList<int> numbers;
    for (const QString& name : names) {
        const int number = SectionNumber(name);
        if (number >= 0 && numbers.size() < kLimit && !numbers.contains(number))
            numbers << number;
    }
    return numbers;
}

void StationRegistry::ReadStations() {
    const IniDocument ini = IniFile(store_.fileName()).load();
    for (const int number : StationNumbers(ini)) {
        if (GetStation_Index(number) >= 0)
            continue;
        StationConfig cfg;
        StationConfigStore::ReadStationConfig(ini, number, cfg);
        add(number, cfg, StationConfigStore(store_.fileName()).ReadStationPos(number));
    }
    const int listen = store_.ReadListenChannel();
    // Stations are started only after all of them are added, and every station in the list is
    // covered. The one matching the stored listen channel is also made the listened one.
    for (const auto& engine : stations_) {
        startByMode(*engine);
        if (engine->Station().Number == listen)
            engine->SBListenClick();
    }
}

void StationRegistry::startByMode(StationEngine& engine) {
    const StartMode mode = engine.Config().Mode;
    // Record implies Connect: the link starts first, then the recording.
    if (mode == StartMode::Connect || mode == StartMode::Record)
        engine.Link_Start();
    if (mode == StartMode::Record)
        engine.Record_Start();
}

StationEngine* StationRegistry::AddFromSection(int number, const StationConfig& cfg) {
    StationEngine* engine =
        add(number, cfg, StationConfigStore(store_.fileName()).ReadStationPos(number));
    startByMode(*engine);
    return engine;
}

StationEngine* StationRegistry::CreateStation(int number, const QString& name) {
    StationConfig cfg;
    cfg.Name = name;
    cfg.FileDir = name;
    cfg.Level = -32;
    // The section is written before the engine exists; the window position is left empty.
    StationConfigStore(store_.fileName()).WriteStationConfig(number, cfg);
    return add(number, cfg, QPoint());
}

StationEngine* StationRegistry::AddStation() {
    if (Count() >= kLimit) {
        host_.Language().ShowDialog(QStringLiteral("Maximum"), DialogType::Error, {kLimit});
        return nullptr;
    }
    const int number = FreeNumber();
    if (number < 0) {
        host_.Language().ShowDialog(QStringLiteral("ErrorCreateCh"), DialogType::Error);
        return nullptr;
    }
    // The name counts from 1. For example, free number 0 gives "Station 1".
    return CreateStation(number, QStringLiteral("Station %1").arg(number + 1));
}

int StationRegistry::FreeNumber() const {
    // Tries numbers 0 to 255. AddStation's kLimit test stops first, at 255 stations.
    for (int n = 0; n <= 255; ++n)
        if (GetStation_Index(n) < 0)
            return n;
    return -1;
}

bool StationRegistry::CheckDouble(const QString& name, const QString& folder, int number) {
    for (const auto& engine : stations_) {
        const TStation& st = engine->Station();
        // The station being edited is skipped, so keeping its own name or folder passes.
        if (st.Number == number)
            continue;
        // Names compare exactly, case included. Folders compare by folderKey, so "News/" and
        // ".\\News" clash.
        if (st.Config.Name == name) {
            host_.Language().ShowDialog(QStringLiteral("AlreadyExists"), DialogType::Error, {name});
            return false;
        }
        if (folderKey(st.Config.FileDir) == folderKey(folder)) {
            host_.Language().ShowDialog(QStringLiteral("FolderInUse"), DialogType::Error,
                                        {folder, st.Config.Name});
            return false;
        }
    }
    return true;
}

int StationRegistry::GetStation_Index(int number) const {
    for (int i = 0; i < Count(); ++i)
        if (stations_[size_t(i)]->Station().Number == number)
            return i;
    return -1;
}

void StationRegistry::DeleteStation() {
    const int index = PendingDeleteIndex;
    // Cleared before the checks, so a request runs at most once, even when its index is out of
    // range.
    PendingDeleteIndex = -1;
    if (index < 0 || index >= Count())
        return;
    const int number = At(index)->Station().Number;
    IniFile(store_.fileName()).edit([number](IniDocument& doc) {
        EraseStationSections(doc, number);
    });
    // Gone first, so that its recording is closed before its files are erased.
    RemoveStation(index);
    Q_EMIT filesToErase(number, DeleteStationFiles);
    DeleteStationFiles = false;
}

void StationRegistry::RemoveStation(int index) {
    StationEngine* engine = At(index);
    // Silencing every listener and storing -1 means no stored listen channel points at a removed
    // station.
    if (engine->Station().Listening) {
        Listen_Shutup();
        host_.WriteListenChannel(-1);
    }
    // Emitted while the engine still exists; erasing the unique_ptr then destroys it.
    Q_EMIT removing(engine);
    stations_.erase(stations_.begin() + index);
    // Later stations move down one and get their Index rewritten. For example, removing index 1 of
    // 4 turns indexes 2 and 3 into 1 and 2.
    for (int i = index; i < Count(); ++i)
        stations_[size_t(i)]->Station().Index = i;
}

QString StationRegistry::RecorderOf(const QString& fileName, int number,
                                    const QDateTime& now) const {
    const QString wanted = QDir::cleanPath(fileName);
    for (const auto& engine : stations_) {
        const TStation& other = engine->Station();
        if (other.Number == number)
            continue;
        // holds: another station has this very file open. claims: a lower-numbered station that is
        // recording and not LessSize would write to this name at now. Both compare cleaned paths,
        // and a match returns text such as "3 (News)".
        const bool holds = other.FileHandle >= 0 && QDir::cleanPath(other.FileName) == wanted;
        const bool claims = other.Number < number && other.Shared.RecState == Rec::Recording &&
                            !other.LessSize &&
                            QDir::cleanPath(engine->Recorder().FileNameAt(now)) == wanted;
        if (holds || claims)
            return QStringLiteral("%1 (%2)").arg(other.Number).arg(other.Config.Name);
    }
    return {};
}

void StationRegistry::Listen_Shutup() {
    for (const auto& engine : stations_)
        if (engine->Station().Listening)
            engine->ListenDown();
}

void StationRegistry::SaveMovedWindows() {
    const StationConfigStore store(store_.fileName());
    for (const auto& engine : stations_) {
        const QPoint pos = engine->WindowPos();
        // The stored position changes only when the write succeeded, so a failed write is tried
        // again on the next call.
        if (pos != engine->SavedWindowPos() &&
            store.WriteStationPos(engine->Station().Number, pos.x(), pos.y()))
            engine->SetStoredWindowPos(pos);
    }
}

void StationRegistry::CloseAll() {
    // Every last file is flushed and tagged in parallel before the stations go one by one.
    for (auto& engine : stations_)
        if (engine->Station().Shared.RecState != Rec::Off)
            engine->Record_Stop();
    // Each window hears removing before its engine is destroyed; the vector is emptied afterwards.
    for (auto& engine : stations_) {
        Q_EMIT removing(engine.get());
        engine.reset();
    }
    stations_.clear();
}

QList<QPoint> OrderStation(const QList<QSize>& windows, int clientWidth) {
    QList<QPoint> places;
    int x = 1;
    int y = 1;
    for (const QSize& w : windows) {
        places << QPoint(x, y);
        x += w.width() + 1;
        // The test uses the width of the window just placed. For example, with a client width of
        // 300 and 100-wide windows, x goes 1, 102, then 203 > 200, so the third window goes to x 1
        // on the next row, at y = height + 2.
        if (x > clientWidth - w.width()) {
            y += w.height() + 1;
            x = 1;
        }
    }
    return places;
}
