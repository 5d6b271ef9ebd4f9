/*
 * Reloads the settings file at run time and brings the live station list in line with it.
 * ConfigCheck holds the parsed document and its findings. Check logs the problems and reports
 * whether a refusal blocks the reload; ApplyStations then works from that same document. Stations
 * whose section is gone are removed, new sections become stations started by their Mode, and
 * stations whose section differs are edited in place, each change logged with its section tag.
 */
#include "program/SettingsReload.h"

#include "base/Logging.h"
#include "program/StationEditor.h"
#include "program/StationRegistry.h"
#include "station/StationEngine.h"

namespace {

// Builds one info line shaped "[" + StationSection(number) + "] name: what", so each reload line
// names both the section and the station.
void logStation(int number, const QString& name, const QString& what) {
    qCInfo(lcShell).noquote() << u'[' + StationSection(number) + QStringLiteral("] ") + name +
                                     QStringLiteral(": ") + what;
}

// Only Address and Recording get their own text; every other change, NoRestart included, falls to
// the default line.
QString changeText(StationChange change) {
    switch (change) {
    case StationChange::Address:
        return QStringLiteral("URL changed: a running connection starts anew");
    case StationChange::Recording:
        return QStringLiteral("recording settings changed: a recording goes on in a new file");
    default:
        return QStringLiteral("settings changed: applied without a restart");
    }
}

} // namespace

SettingsReload::SettingsReload(const ProgramPaths& paths, const TACM& catalogue)
    : check_(paths, catalogue) {}

bool SettingsReload::Check() {
    for (const QString& line : check_.Problems())
        qCWarning(lcShell).noquote() << line;
    // Problems are only warnings and never block. A refusal does block, and only the first refusal
    // is logged as the reason.
    if (check_.Refusals().isEmpty())
        return true;
    qCWarning(lcShell).noquote() << QStringLiteral("Settings not reloaded, nothing changed: ") +
                                        check_.Refusals().first();
    return false;
}

void SettingsReload::ApplyStations(StationRegistry& stations, bool soundAvailable) {
    const IniDocument& ini = check_.Document();
    const QList<int> numbers = StationRegistry::StationNumbers(ini);
    int removed = 0;
    // Walks backwards because RemoveStation erases and renumbers the stations after the index;
    // going down leaves the stations not yet visited where they were.
    for (int i = stations.Count() - 1; i >= 0; --i) {
        const StationEngine& station = *stations.At(i);
        if (numbers.contains(station.Number()))
            continue;
        logStation(station.Number(), station.Name(),
                   QStringLiteral("section gone: stopped and removed, its recordings stay"));
        stations.RemoveStation(i);
        ++removed;
    }
    int added = 0;
    int changed = 0;
    for (const int number : numbers) {
        StationConfig cfg;
        StationConfigStore::ReadStationConfig(ini, number, cfg);
        const int index = stations.GetStation_Index(number);
        if (index < 0) {
            logStation(number, cfg.Name,
                       QStringLiteral("new section: added, starts by Mode=%1").arg(int(cfg.Mode)));
            stations.AddFromSection(number, cfg);
            ++added;
        } else if (StationEngine& station = *stations.At(index); station.Config() != cfg) {
            const StationChange change = StationEditor::CompareSettings(station.Config(), cfg);
            logStation(number, cfg.Name, changeText(change));
            station.SettingsEdited(change, cfg, soundAvailable);
            ++changed;
        }
    }
    // Count is taken after removals and additions. For example, 5 stations now, with 1 added and 2
    // changed, gives 2 unchanged.
    qCInfo(lcShell).noquote()
        << QStringLiteral("Settings reloaded, stations: %1 added, %2 changed, %3 removed, %4 "
                          "unchanged")
               .arg(added)
               .arg(changed)
               .arg(removed)
               .arg(stations.Count() - added - changed);
}
