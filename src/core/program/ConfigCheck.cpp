/*
 * Checks a settings file the way the program will read it and returns one readable line per
 * problem. Problems clears its lists, checks that the file can be read and has sections, then
 * loads the settings and walks the global values, the section names, and each station's numbers,
 * texts, URL, codec and recording folder. Raw INI text is compared with what the loaders produced,
 * so a clamp, a default or a cut is reported with the value used. Codec lists are cached per rate
 * and channel pair, and folders are collected to find stations sharing one.
 */
#include "program/ConfigCheck.h"

#include "lang/TLanguage.h"
#include "program/SoundDevices.h"
#include "program/StationRegistry.h"
#include "recording/FileNames.h"
#include "settings/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <cstdlib>
#include <optional>

namespace {

const QString kSettings = QStringLiteral("Settings");

// Text from the file with its control characters and quotes as \xNN, so that nothing
// in the file can break a log line or a terminal.
QString escaped(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'"')
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Example: a value ab"c comes out as "ab\x22c", surrounding quotes included.
QString quoted(const QString& text) {
    return u'"' + escaped(text) + u'"';
}

QString at(const QString& section) {
    return u'[' + escaped(section) + u']';
}

QString shown(const CatalogueFormat& f) {
    return QStringLiteral("Codec=%1 (%2)").arg(f.index).arg(f.description);
}

QString listCommand(const StationConfig& cfg) {
    // The station's Bitrate and Channels become --rate and --channels, so the command lists the
    // formats for them.
    return QStringLiteral("tidewelld --list-codecs --rate %1 --channels %2")
        .arg(cfg.Bitrate)
        .arg(cfg.Channels);
}

// The format a station should name instead of one that does not fit its rate and
// channels: the same bit rate, else the nearest one (the lower on a tie).
const CatalogueFormat* nearestBitRate(const QList<const CatalogueFormat*>& fits, quint32 bits) {
    // Example: with fits at 32000, 48000 and 64000 bits per second and 40000 wanted, 32000 and
    // 48000 are both 8000 away and the lower, 32000, wins; an empty list gives null.
    const CatalogueFormat* best = nullptr;
    for (const CatalogueFormat* f : fits) {
        const qint64 d = std::llabs(qint64(f->bitsPerSecond) - qint64(bits));
        const qint64 bestD = best ? std::llabs(qint64(best->bitsPerSecond) - qint64(bits)) : -1;
        if (!best || d < bestD || (d == bestD && f->bitsPerSecond < best->bitsPerSecond))
            best = f;
    }
    return best;
}

} // namespace

ConfigCheck::ConfigCheck(ProgramPaths paths, const TACM& catalogue)
    : paths_(std::move(paths)), catalogue_(catalogue) {}

QStringList ConfigCheck::Problems() {
    // All three are cleared so a second call reports afresh; the format cache is kept between
    // calls.
    lines_.clear();
    refusals_.clear();
    folders_.clear();
    // An unreadable file yields only that line; a missing or empty one still goes on, and its
    // settings are then checked at their defaults.
    if (!checkFile())
        return lines_;
    FSettings(paths_.settingsFile).LoadSettings(settings_);
    checkLanguage();
    checkSettingsValues();
    checkSectionNames();
    for (const int number : StationRegistry::StationNumbers(ini_)) {
        StationConfig cfg;
        StationConfigStore::ReadStationConfig(ini_, number, cfg);
        const QString section = StationSection(number);
        checkStationValues(section, cfg);
        checkUrl(section, cfg);
        checkCodec(section, cfg);
        // A Record station without a Driver gets its own line, as checkCodec passes over an empty
        // Driver.
        if (cfg.Mode == StartMode::Record && cfg.Driver.isEmpty())
            add(at(section),
                QStringLiteral("Mode=2 records, but no Driver is set: the station will "
                               "connect and not record"));
        checkFolder(section, cfg);
    }
    return lines_;
}

bool ConfigCheck::checkFile() {
    bool readable = true;
    ini_ = IniFile(paths_.settingsFile).load(&readable);
    const QString file = escaped(paths_.settingsFile);
    const QString empty =
        QStringLiteral(": Tidewell starts without stations, with every setting at its default");
    // Each refusal carries what startup does with such a file, except the unreadable one, which
    // has no suffix.
    if (!readable)
        refuse(file, QStringLiteral("cannot be read"));
    else if (!QFileInfo::exists(paths_.settingsFile))
        refuse(file, QStringLiteral("does not exist"), empty);
    else if (ini_.sections().isEmpty())
        refuse(file, QStringLiteral("holds no [Section]"), empty);
    else
        checkLines();
    return readable;
}

// Lines the reader passes over without a word: a header without its "]", text without
// "=", entries before the first section. What they were meant to say is lost.
void ConfigCheck::checkLines() {
    // Works on the loaded file's text split into lines, so indices here count from 0 and the
    // report from 1.
    const QList<QByteArray> lines = ini_.serialize().split('\n');
    qsizetype first = -1;
    int count = 0;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#'))
            continue;
        const bool header = line.startsWith('[') && line.contains(']');
        inSection = inSection || header;
        // Headers pass, and so do Key=Value lines once any header has been seen; a line whose "="
        // comes first, like "=5", has no key and counts.
        if (header || (inSection && line.indexOf('=') > 0))
            continue;
        if (first < 0)
            first = i;
        ++count;
    }
    if (count == 0)
        return;
    const QString shown = quoted(QString::fromUtf8(lines[first].trimmed()).left(40));
    const QString line = QString::number(first + 1);
    const QString what = count == 1 ? QStringLiteral("line %1 %2 is").arg(line, shown)
                                    : QStringLiteral("line %1 %2 and %3 more are")
                                          .arg(line, shown, QString::number(count - 1));
    refuse(escaped(paths_.settingsFile),
           what + QStringLiteral(" no [Section], Key=Value of a section or ; comment: skipped"));
}

void ConfigCheck::checkLanguage() {
    TLanguage language(paths_.languagePrefix);
    // Without any language file the program cannot start, so nothing more about the language is
    // checked.
    if (language.GetLanguageNames().isEmpty()) {
        add(escaped(paths_.languagePrefix) + QStringLiteral("*.lng"),
            QStringLiteral("no language file: Tidewell cannot start"));
        return;
    }
    language.LoadLanguage(paths_.settingsFile, kSettings, TSettings().Language);
    // The loaded file's name minus the prefix's file name: for prefix file name P, the file P
    // followed by "English.lng" gives "English.lng", which matches Language=English or English.lng
    // in any case.
    const QString loaded = QFileInfo(language.CurrentFile())
                               .fileName()
                               .mid(QFileInfo(paths_.languagePrefix).fileName().size());
    if (loaded.compare(settings_.Language, Qt::CaseInsensitive) != 0 &&
        loaded.compare(settings_.Language + QStringLiteral(".lng"), Qt::CaseInsensitive) != 0)
        add(at(kSettings), QStringLiteral("Language=%1 has no language file: %2 is used")
                               .arg(quoted(settings_.Language), loaded));
}

void ConfigCheck::checkSettingsValues() {
    // Buffer is compared, as a decimal, with the size the sound devices will really use, so a
    // value they adjust is reported as out of range.
    checkNumber(kSettings, QStringLiteral("Buffer"), SoundDevices::UsableBuffer(settings_.Buffer),
                false);
    const std::pair<const char*, int> numbers[] = {{"InTray", settings_.InTray},
                                                   {"RemEmpDir", settings_.RemEmpDir},
                                                   {"Available", settings_.Available},
                                                   {"MailPort", settings_.MailPort},
                                                   {"MailUseSSL", settings_.MailUseSSL},
                                                   {"MailAuth", settings_.MailAuth},
                                                   {"MailVerifyCert", settings_.MailVerifyCert},
                                                   {"HTTPPort", settings_.HTTPPort},
                                                   {"HTTPEnableClear", settings_.HTTPEnableClear},
                                                   {"HTTPRefresh", settings_.HTTPRefresh}};
    for (const auto& [key, loaded] : numbers)
        checkNumber(kSettings, QLatin1String(key), loaded, true);
}

void ConfigCheck::checkSectionNames() {
    // A section that is neither a station section nor Settings, in any case, is reported once.
    for (const QString& name : ini_.sections())
        if (StationRegistry::SectionNumber(name) < 0 &&
            name.compare(kSettings, Qt::CaseInsensitive) != 0)
            add(at(name),
                QStringLiteral("is ignored: stations are sections Channel0 to Channel255"));
}

void ConfigCheck::checkStationValues(const QString& section, const StationConfig& cfg) {
    const std::pair<const char*, int> numbers[] = {
        {"Mode", int(cfg.Mode)},      {"SaveFiles", cfg.SaveFiles}, {"Codec", cfg.Codec},
        {"Bitrate", cfg.Bitrate},     {"Channels", cfg.Channels},   {"Silence", cfg.Silence},
        {"NoSilence", cfg.NoSilence}, {"Level", cfg.Level},         {"Connect", cfg.Connect}};
    for (const auto& [key, loaded] : numbers)
        checkNumber(section, QLatin1String(key), loaded, true);
    const std::pair<const char*, const QString&> texts[] = {
        {"Name", cfg.Name},         {"FileDir", cfg.FileDir},   {"URL", cfg.URL},
        {"BCCMail", cfg.BCCMail},   {"Driver", cfg.Driver},     {"EBreak", cfg.EBreak},
        {"ERestore", cfg.ERestore}, {"ESilence", cfg.ESilence}, {"ENoSilence", cfg.ENoSilence}};
    for (const auto& [key, loaded] : texts) {
        // A text longer in the file than after loading was cut by the loader; the line gives both
        // lengths.
        const qsizetype stored = ini_.readString(section, QLatin1String(key), QString()).size();
        if (stored > loaded.size())
            add(at(section), QStringLiteral("%1 has %2 characters: cut to %3")
                                 .arg(QLatin1String(key))
                                 .arg(stored)
                                 .arg(loaded.size()));
    }
}

void ConfigCheck::checkNumber(const QString& section, const QString& key, double loaded,
                              bool whole) {
    // A key missing from the file says nothing: its default is used quietly.
    if (!ini_.hasKey(section, key))
        return;
    const QString raw = ini_.readString(section, key, QString());
    int asInteger = 0;
    double stored = 0;
    const bool number =
        whole ? IniValue::toInteger(raw, &asInteger) : IniValue::toFloat(raw, &stored);
    // The parsed value is set against the loaded one, and a difference means the loader replaced
    // it. Example: MailPort=70000 read as 65535 reports "MailPort=70000 is out of range: read as
    // 65535".
    if (whole)
        stored = asInteger;
    const QString where = at(section);
    if (!number)
        add(where, QStringLiteral("%1=%2 is not a number: read as %3")
                       .arg(key, quoted(raw), QString::number(loaded)));
    else if (stored != loaded)
        add(where, QStringLiteral("%1=%2 is out of range: read as %3")
                       .arg(key, raw.trimmed(), QString::number(loaded)));
}

void ConfigCheck::checkUrl(const QString& section, const StationConfig& cfg) {
    const QUrl url(cfg.URL);
    const QString scheme = url.scheme().toLower();
    if (cfg.URL.trimmed().isEmpty())
        add(at(section), QStringLiteral("URL is empty"));
    else if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
             url.host().isEmpty())
        add(at(section),
            QStringLiteral("URL=%1 is not an http:// or https:// address").arg(quoted(cfg.URL)));
}

const QList<CatalogueFormat>& ConfigCheck::formatsAt(int rate, int channels) {
    const QPair<int, int> key(rate, channels);
    // Each rate and channel pair asks the catalogue once; later calls return the cached list.
    if (!formats_.contains(key))
        formats_.insert(key, CatalogueFormats(catalogue_, rate, channels));
    return formats_[key];
}

// As the encoder picks its format: the driver by name, then the format of that index
// among those the driver offers at the station's rate and channels.
void ConfigCheck::checkCodec(const QString& section, const StationConfig& cfg) {
    if (cfg.Driver.isEmpty())
        return;
    const QString where = at(section);
    QStringList drivers;
    std::optional<CatalogueFormat> stored; // the format the index names at any rate
    // The first pass, over the catalogue at rate and channels 0, gathers the installed drivers in
    // order and remembers the format the Codec index names for this driver, whatever it fits.
    for (const CatalogueFormat& f : formatsAt(0, 0)) {
        if (!drivers.contains(f.driver))
            drivers << f.driver;
        if (!stored && f.driver == cfg.Driver && qint64(f.index) == cfg.Codec)
            stored = f;
    }
    // An unknown driver ends the check with the list of installed ones, each quoted.
    if (!drivers.contains(cfg.Driver)) {
        for (QString& d : drivers)
            d = quoted(d);
        add(where, QStringLiteral("Driver=%1 is not installed; installed: %2")
                       .arg(quoted(cfg.Driver), drivers.join(QLatin1String(", "))));
        return;
    }
    QList<const CatalogueFormat*> fits;
    for (const CatalogueFormat& f : formatsAt(cfg.Bitrate, cfg.Channels)) {
        if (f.driver != cfg.Driver)
            continue;
        // A match among the formats that fit means the setting is good; the others become
        // candidates.
        if (qint64(f.index) == cfg.Codec)
            return;
        fits << &f;
    }
    // An index the driver never has points the user to the listing command instead of a guess.
    if (cfg.Codec < 0 || !stored) {
        add(where, QStringLiteral("Codec=%1 is no format of %2: %3 lists those that fit")
                       .arg(cfg.Codec)
                       .arg(quoted(cfg.Driver), listCommand(cfg)));
        return;
    }
    // Example: a stored 64000 bits per second format that does not fit may be answered with a
    // fitting 56000 one; with no fitting format the line says so.
    const CatalogueFormat* best = nearestBitRate(fits, stored->bitsPerSecond);
    const QString instead = best ? shown(*best) + QStringLiteral(" does")
                                 : QStringLiteral("the driver has no format for them");
    add(where, QStringLiteral("%1 does not fit Bitrate=%2 Channels=%3: %4")
                   .arg(shown(*stored))
                   .arg(cfg.Bitrate)
                   .arg(cfg.Channels)
                   .arg(instead));
}

void ConfigCheck::checkFolder(const QString& section, const StationConfig& cfg) {
    const QString root =
        RecordingRoot(settings_.Root, QFileInfo(paths_.settingsFile).absolutePath());
    // Backslashes become slashes and cleanPath drops "." parts and a trailing slash, so "a\b" and
    // "a/b/" reach the same folder; case is not folded.
    const QString folder = QDir::cleanPath(QString(root + u'/' + cfg.FileDir).replace(u'\\', u'/'));
    const auto it = folders_.constFind(folder);
    if (it == folders_.cend())
        folders_.insert(folder, section);
    else
        add(at(section),
            QStringLiteral("records into the folder of [%1]: %2").arg(*it, quoted(folder)));
}

void ConfigCheck::add(const QString& where, const QString& problem) {
    lines_ << where + u' ' + problem;
}

// The refusal list keeps the line without the startup note that lines_ gets.
void ConfigCheck::refuse(const QString& where, const QString& problem, const QString& atStart) {
    add(where, problem + atStart);
    refusals_ << where + u' ' + problem;
}
