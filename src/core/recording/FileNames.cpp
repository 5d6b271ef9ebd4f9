/*
 * Turns a user's file-name template into a recording's path and handles the paths around it. A
 * tokenizer walks the template once and splits it into literal text, date and time fields with
 * their letter counts, and am/pm markers. Literal "/" and ":" become the locale's own separators.
 * FormatFileTemplate renders those tokens for one time. The path functions then join the
 * recordings root, the rendered template and the extension, with every separator written as "/".
 */
#include "recording/FileNames.h"

namespace {

QString pad(int value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// The first separator character of one of the locale's formats.
QChar separatorOf(const QString& format, QChar fallback) {
    // Skips letters, quotes and spaces. For example, "dd.MM.yyyy" gives ".", and a format made
    // only of letters gives the fallback.
    for (const QChar c : format)
        if (!c.isLetter() && c != u'\'' && !c.isSpace())
            return c;
    return fallback;
}

class Tokenizer {
public:
    Tokenizer(const QString& tmpl, const QLocale& loc) : f_(tmpl), loc_(loc) {}

    QList<TemplateToken> run() {
        while (i_ < f_.size()) {
            const QChar c = f_[i_];
            if (c == u'"' || c == u'\'') {
                // Text inside quotes is copied without any interpretation. An unclosed quote runs
                // to the end of the template.
                quoted(c);
            } else if (c == u'/') {
                text(separatorOf(loc_.dateFormat(QLocale::ShortFormat), u'/'));
                ++i_;
            } else if (c == u':') {
                text(separatorOf(loc_.timeFormat(QLocale::ShortFormat), u':'));
                ++i_;
            } else if (!c.isLetter()) {
                text(c);
                ++i_;
            } else {
                // Letters are upper-cased here, so fields match in any case.
                letter(c.toUpper());
            }
        }
        return tokens_;
    }

private:
    void text(const QString& text) {
        // Consecutive text pieces merge into one token, so text and fields always alternate.
        if (!tokens_.isEmpty() && tokens_.last().kind == TemplateToken::Kind::Text)
            tokens_.last().text += text;
        else
            tokens_.append({TemplateToken::Kind::Text, text, {}, 0});
    }

    void quoted(QChar quote) {
        const qsizetype end = f_.indexOf(quote, i_ + 1);
        const qsizetype stop = end < 0 ? f_.size() : end;
        text(f_.mid(i_ + 1, stop - i_ - 1));
        // Moves past the closing quote. For an unclosed quote this lands one past the end, which
        // still ends the loop in run().
        i_ = stop + 1;
    }

    // Counts how many letters from the current position equal `upper` in either case. For example,
    // "yyyy" at the start gives 4.
    int run(QChar upper) const {
        int n = 0;
        while (i_ + n < f_.size() && f_[i_ + n].toUpper() == upper)
            ++n;
        return n;
    }

    bool ampm() {
        for (const QLatin1String form : kAmPmForms) {
            // The forms are tried in order: "am/pm", then "a/p", then "ampm". The token stores the
            // form's own lower-case spelling, whatever case the template used.
            if (QStringView(f_).mid(i_).startsWith(form, Qt::CaseInsensitive)) {
                tokens_.append({TemplateToken::Kind::AmPm, form, {}, 0});
                i_ += form.size();
                return true;
            }
        }
        return false;
    }

    void letter(QChar token) {
        // `last_` records every letter token, including ones copied as text. So "h x mm" gives
        // month, not minutes, because the "x" comes between.
        if (token == u'M' && last_ == u'H')
            token = u'N';
        last_ = token;
        if (token == u'A' && ampm())
            return;
        const int n = run(f_[i_].toUpper());
        // Letters outside these, such as "x" or a lone "a", are copied as literal text for the
        // whole run.
        if (QStringView(u"DMYHNSZTC").contains(token))
            tokens_.append({TemplateToken::Kind::Field, {}, token, n});
        else
            text(f_.mid(i_, n));
        i_ += n;
    }

    static constexpr QLatin1String kAmPmForms[] = {QLatin1String("am/pm"), QLatin1String("a/p"),
                                                   QLatin1String("ampm")};
    const QString& f_;
    const QLocale& loc_;
    qsizetype i_ = 0;
    QChar last_;
    QList<TemplateToken> tokens_;
};

QString fieldText(const TemplateToken& t, const QDateTime& time, const QLocale& loc) {
    const int n = t.count;
    const QDate d = time.date();
    const QTime tm = time.time();
    switch (t.field.unicode()) {
    case u'D':
        // Counts 5 and above fall to the locale's short and long whole-date forms.
        return n == 1   ? QString::number(d.day())
               : n == 2 ? pad(d.day(), 2)
               : n == 3 ? loc.standaloneDayName(d.dayOfWeek(), QLocale::ShortFormat)
               : n == 4 ? loc.standaloneDayName(d.dayOfWeek(), QLocale::LongFormat)
               : n == 5 ? loc.toString(d, QLocale::ShortFormat)
                        : loc.toString(d, QLocale::LongFormat);
    case u'M':
        return n == 1   ? QString::number(d.month())
               : n == 2 ? pad(d.month(), 2)
               : n == 3 ? loc.standaloneMonthName(d.month(), QLocale::ShortFormat)
                        : loc.standaloneMonthName(d.month(), QLocale::LongFormat);
    case u'Y':
        // Years are padded to at least two or four digits. For example, year 7 with "yy" gives
        // "07".
        return n <= 2 ? pad(d.year() % 100, 2) : pad(d.year(), 4);
    case u'H':
        return n == 1 ? QString::number(tm.hour()) : pad(tm.hour(), 2);
    case u'N':
        return n == 1 ? QString::number(tm.minute()) : pad(tm.minute(), 2);
    case u'S':
        return n == 1 ? QString::number(tm.second()) : pad(tm.second(), 2);
    case u'Z':
        // "z" and "zz" give the milliseconds unpadded; three or more letters pad them to three
        // digits.
        return n <= 2 ? QString::number(tm.msec()) : pad(tm.msec(), 3);
    case u'T':
        return loc.toString(tm, n == 1 ? QLocale::ShortFormat : QLocale::LongFormat);
    default: // C
        return loc.toString(d, QLocale::ShortFormat) + u' ' + loc.toString(tm, QLocale::LongFormat);
    }
}

QString ampmText(const QString& form, const QTime& time, const QLocale& loc) {
    const bool pm = time.hour() >= 12;
    if (form == QLatin1String("ampm"))
        return pm ? loc.pmText() : loc.amText();
    // Picks the half before or after "/": "a/p" gives "a" before noon and "p" from noon on.
    return form.section(u'/', pm ? 1 : 0, pm ? 1 : 0);
}

} // namespace

QString FoldSeparators(QString path) {
    path.replace(u'\\', u'/');
    // Each replacement pass can leave new doubles, as "///" becomes "//". So the loop repeats
    // until none remain.
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

QList<TemplateToken> TemplateTokens(const QString& tmpl, const QLocale& locale) {
    return Tokenizer(tmpl, locale).run();
}

QString FormatFileTemplate(const QString& tmpl, const QDateTime& time, const QLocale& locale) {
    QString out;
    for (const TemplateToken& t : TemplateTokens(tmpl, locale)) {
        if (t.kind == TemplateToken::Kind::Text)
            out += t.text;
        else if (t.kind == TemplateToken::Kind::AmPm)
            out += ampmText(t.text, time.time(), locale);
        else
            out += fieldText(t, time, locale);
    }
    return out;
}

QString RecordingRoot(const QString& root, const QString& programDir) {
    QString path = FoldSeparators(root.isEmpty() ? programDir + QStringLiteral("/Record") : root);
    // A trailing "/" is dropped, except on a root of "/" alone, which must stay.
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QString RecordingFileName(const QString& root, const QString& programDir, const QString& tmpl,
                          const QString& fileDir, const QDateTime& time, const QString& extension) {
    // Only the template names the station's folder: a root such as /mnt/ARRAY1 keeps its "RR".
    const QString part = FormatFileTemplate(tmpl, time).replace(QLatin1String("RR"), fileDir);
    return FoldSeparators(RecordingRoot(root, programDir) + u'/' + part + extension);
}

QString RecordingDisplayName(const QString& fileName, const QString& recordingRoot) {
    // The prefix test is case-sensitive. A name outside the root is returned whole.
    return fileName.startsWith(recordingRoot) ? fileName.mid(recordingRoot.size()) : fileName;
}

QString TemplatePreview(const QString& tmpl, const QDateTime& time) {
    QString text = u'\\' + FormatFileTemplate(tmpl, time) + QStringLiteral(".MP3");
    return text.replace(QLatin1String("RR"), QLatin1String("{name radio}"));
}
