#pragma once

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The names the file-name template gives one station's recordings, as a pattern over
// whole paths: what a search of the disk takes for the station's own files.
class RecordingNamePattern {
public:
    // `root`: the root of all recordings, "/"-separated, without a trailing separator.
    RecordingNamePattern(const QString& root, const QString& tmpl, const QString& fileDir,
                         const QLocale& locale = QLocale());

    // The folder all such names lie in, ending in "/", and how many folders below it.
    const QString& Base() const { return base_; }
    int Depth() const { return depth_; }
    // Whether `path` is such a name. The opening time it tells goes to *opened when
    // the template holds a whole date; it is left alone otherwise.
    bool Matches(const QString& path, QDateTime* opened) const;

private:
    QString fieldPattern(QChar field, int count);
    QString group(const char* name, const QString& pattern);
    QDateTime timeOf(const QRegularExpressionMatch& match) const;

    QLocale locale_;
    QRegularExpression regex_;
    QString base_;
    int depth_ = 0;
    QStringList groups_; // named groups already in the pattern
};
