/*
 * Maps station configurations to and from the "Channel<number>" sections of a settings file and
 * converts the dialog's sample-rate index. Reading fills every field: a missing key takes the
 * value of a default-constructed StationConfig, and a stored number is pulled into its field's
 * range. Writing cuts texts to their capacity and stores every key inside one IniFile edit. The
 * section helpers find and erase a station's sections whatever case, spacing or leading zeros
 * their names use.
 */
#include "settings/StationConfig.h"

#include "base/TextCut.h"
#include "settings/IniFile.h"

#include <algorithm>
#include <array>
#include <limits>

namespace {

// Index order is the dialog's; index 1 holds 44100, which both lookups below fall back to.
constexpr std::array<int, kSampleRateCount> kRates = {48000, 44100, 32000, 22050,
                                                      16000, 11025, 8000};

// Narrow fields take out-of-range values at the nearest end of their range
// instead of wrapping round to an unrelated number.
template <typename T> T narrow(int value) {
    // Example: a stored Level of -200 becomes -128 as qint8, and a Mode of 300 becomes 255 as
    // quint8.
    return static_cast<T>(
        std::clamp<int>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

} // namespace

int SampleRateFromIndex(int index) {
    // An index outside 0 to 6 gives 44100 rather than failing.
    return index >= 0 && index < int(kRates.size()) ? kRates[index] : 44100;
}

int SampleRateIndex(int rate) {
    const auto it = std::find(kRates.begin(), kRates.end(), rate);
    // A rate not in the table gives 1, the index of 44100; 22050 gives 3.
    return it == kRates.end() ? 1 : int(it - kRates.begin());
}

QString StationSection(int number) {
    return QStringLiteral("Channel%1").arg(number);
}

int StationSectionNumber(const QString& section) {
    const QLatin1String prefix("Channel");
    if (!section.startsWith(prefix, Qt::CaseInsensitive))
        return -1;
    const QString rest = section.mid(prefix.size()).trimmed();
    // More than eight digits is refused, which also keeps the sum below within int; "Channel 300"
    // passes here and is refused at the end.
    if (rest.isEmpty() || rest.size() > 8)
        return -1;
    int value = 0;
    for (const QChar c : rest) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value <= 255 ? value : -1;
}

void EraseStationSections(IniDocument& doc, int number) {
    for (const QString& name : doc.sections())
        if (StationSectionNumber(name) == number)
            while (doc.eraseSection(name)) {
            }
}

void StationConfigStore::ReadStationConfig(const IniDocument& ini, int number, StationConfig& cfg) {
    const QString sec = StationSection(number);
    // Supplies the default for every key the section lacks.
    const StationConfig d;
    auto text = [&](const char* key, int cap) {
        // Texts are cut on reading too, so a longer stored text arrives already at capacity.
        return CutText(ini.readString(sec, QLatin1String(key), QString()), cap);
    };
    auto num = [&](const char* key, int def) {
        return ini.readInteger(sec, QLatin1String(key), def);
    };
    cfg.Name = text("Name", StationConfig::kShortText);
    cfg.FileDir = text("FileDir", StationConfig::kShortText);
    cfg.URL = text("URL", StationConfig::kLongText);
    cfg.BCCMail = text("BCCMail", StationConfig::kLongText);
    cfg.Mode = StartMode(narrow<quint8>(num("Mode", int(d.Mode))));
    cfg.SaveFiles = num("SaveFiles", d.SaveFiles);
    cfg.Driver = text("Driver", StationConfig::kShortText);
    cfg.Codec = num("Codec", d.Codec);
    cfg.Bitrate = num("Bitrate", d.Bitrate);
    const int channels = num("Channels", 1);
    // Example: 0 or less reads as 1, 5 reads as 2.
    cfg.Channels = channels <= 0 ? 1 : (channels > 2 ? 2 : quint8(channels));
    cfg.Silence = num("Silence", d.Silence);
    cfg.NoSilence = num("NoSilence", d.NoSilence);
    cfg.Level = narrow<qint8>(num("Level", d.Level));
    // Example: 500 reads as 120, -3 reads as 0.
    cfg.Connect = std::clamp(num("Connect", d.Connect), 0, 120);
    cfg.EBreak = text("EBreak", StationConfig::kShortText);
    cfg.ERestore = text("ERestore", StationConfig::kShortText);
    cfg.ESilence = text("ESilence", StationConfig::kShortText);
    cfg.ENoSilence = text("ENoSilence", StationConfig::kShortText);
}

void StationConfigStore::ReadStationConfig(int number, StationConfig& cfg) const {
    // Loads the whole file for one station; to read many stations, load the document once and use
    // the static overload.
    ReadStationConfig(IniFile(file_).load(), number, cfg);
}

bool StationConfigStore::WriteStationConfig(int number, const StationConfig& cfg) const {
    const QString sec = StationSection(number);
    // All keys are written in a single edit, and its result is returned.
    return IniFile(file_).edit([&](IniDocument& ini) {
        auto text = [&](const char* key, const QString& v, int cap) {
            ini.writeString(sec, QLatin1String(key), CutText(v, cap));
        };
        auto num = [&](const char* key, int v) { ini.writeInteger(sec, QLatin1String(key), v); };
        text("Name", cfg.Name, StationConfig::kShortText);
        text("FileDir", cfg.FileDir, StationConfig::kShortText);
        text("URL", cfg.URL, StationConfig::kLongText);
        text("BCCMail", cfg.BCCMail, StationConfig::kLongText);
        num("Mode", int(cfg.Mode));
        num("SaveFiles", cfg.SaveFiles);
        text("Driver", cfg.Driver, StationConfig::kShortText);
        num("Codec", cfg.Codec);
        num("Bitrate", cfg.Bitrate);
        num("Channels", cfg.Channels);
        num("Silence", cfg.Silence);
        num("NoSilence", cfg.NoSilence);
        num("Level", cfg.Level);
        num("Connect", cfg.Connect);
        text("EBreak", cfg.EBreak, StationConfig::kShortText);
        text("ERestore", cfg.ERestore, StationConfig::kShortText);
        text("ESilence", cfg.ESilence, StationConfig::kShortText);
        text("ENoSilence", cfg.ENoSilence, StationConfig::kShortText);
    });
}

QPoint StationConfigStore::ReadStationPos(int number) const {
    const IniDocument ini = IniFile(file_).load();
    const QString sec = StationSection(number);
    // x comes from "Schedule" and y from "Left", matching WriteStationPos; a missing key reads as
    // 0.
    return QPoint(ini.readInteger(sec, QStringLiteral("Schedule"), 0),
                  ini.readInteger(sec, QStringLiteral("Left"), 0));
}

bool StationConfigStore::WriteStationPos(int number, int left, int top) const {
    const QString sec = StationSection(number);
    return IniFile(file_).edit([&](IniDocument& ini) {
        ini.writeInteger(sec, QStringLiteral("Schedule"), left);
        ini.writeInteger(sec, QStringLiteral("Left"), top);
    });
}
