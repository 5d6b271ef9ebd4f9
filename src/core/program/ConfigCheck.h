#pragma once

#include "codec/CodecList.h"
#include "program/ProgramPaths.h"
#include "settings/FSettings.h"
#include "settings/IniDocument.h"
#include "settings/StationConfig.h"

#include <QMap>
#include <QPair>
#include <QStringList>

// What is wrong in a settings file, told before a program runs on it: one line per
// problem, "[Section] what is wrong: what the program does". The file is read with the
// loaders, the station list and the codec catalogue start-up uses, so each line says
// what the program will really do.
class ConfigCheck {
public:
    ConfigCheck(ProgramPaths paths, const TACM& catalogue);

    // Reads the file afresh; no line means no problem.
    QStringList Problems();
    // The problems of the last Problems() with a file the program cannot take as it stands:
    // unreadable, missing, without a section, or with lines the reader skips. A reload
    // refuses such a file, since running on it could only lose stations.
    const QStringList& Refusals() const { return refusals_; }
    // The file as the last Problems() read it.
    const IniDocument& Document() const { return ini_; }

private:
    bool checkFile();
    void checkLines();
    void checkLanguage();
    void checkSettingsValues();
    void checkSectionNames();
    void checkStationValues(const QString& section, const StationConfig& cfg);
    void checkUrl(const QString& section, const StationConfig& cfg);
    void checkCodec(const QString& section, const StationConfig& cfg);
    void checkFolder(const QString& section, const StationConfig& cfg);
    // A stored number against what its loader made of it.
    void checkNumber(const QString& section, const QString& key, double loaded, bool whole);
    const QList<CatalogueFormat>& formatsAt(int rate, int channels);
    void add(const QString& where, const QString& problem);
    // `atStart` tells what start-up makes of it; a refused reload changes nothing.
    void refuse(const QString& where, const QString& problem, const QString& atStart = {});

    ProgramPaths paths_;
    const TACM& catalogue_;
    IniDocument ini_;
    TSettings settings_;
    QMap<QPair<int, int>, QList<CatalogueFormat>> formats_; // by rate and channels; 0: all
    QMap<QString, QString> folders_;                        // station folder -> its section
    QStringList lines_;
    QStringList refusals_;
};
