/*
 * Parses the command line with QCommandLineParser before any application object exists, and ends
 * the process itself for help, version and every error: help and version print to stdout with
 * status 0, errors to stderr with status 2. The codec and config-check options are registered only
 * when daemonOptions is set, so the other program rejects them as unknown.
 */
#include "program/CommandLine.h"

#include "Version.h"

#include <QCommandLineParser>

#include <cstdio>
#include <cstdlib>

namespace {

// std::exit ends the process here, so callers of Parse only ever get a valid result.
[[noreturn]] void finish(FILE* stream, const QString& text, int status) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::exit(status);
}

} // namespace

CommandLine CommandLine::Parse(int argc, char** argv, const QString& description,
                               bool daemonOptions) {
    QStringList arguments;
    // Every argument, argv[0] included, is decoded with the local 8-bit encoding; the help text
    // takes the program name from argv[0].
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return Parse(arguments, description, daemonOptions);
}

CommandLine CommandLine::Parse(const QStringList& arguments, const QString& description,
                               bool daemonOptions) {
    QCommandLineParser parser;
    parser.setApplicationDescription(description);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version(QStringLiteral("version"),
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Settings file to use (default: tidewell.ini beside the program)."),
        QStringLiteral("FILE"));
    parser.addOptions({help, version, config});
    const QCommandLineOption list(
        QStringLiteral("list-codecs"),
        QStringLiteral("Print the codec catalogue (driver, tab, format index, tab, description) "
                       "and exit."));
    const QCommandLineOption rate(QStringLiteral("rate"),
                                  QStringLiteral("With --list-codecs: only this sample rate."),
                                  QStringLiteral("HZ"));
    const QCommandLineOption channels(QStringLiteral("channels"),
                                      QStringLiteral("With --list-codecs: only 1 or 2 channels."),
                                      QStringLiteral("N"));
    const QCommandLineOption check(
        QStringLiteral("check-config"),
        QStringLiteral("Check the settings file, print one line per problem and exit: "
                       "0 without problems, 1 with."));
    if (daemonOptions)
        parser.addOptions({list, rate, channels, check});
    // parse, unlike process, leaves the handling of an error to this code, which gives status 2.
    if (!parser.parse(arguments))
        finish(stderr, parser.errorText() + QStringLiteral("\nTry --help.\n"), 2);
    if (parser.isSet(help)) {
        // Example: "/usr/local/bin/tidewelld" shows as "tidewelld"; with no arguments at all the
        // name is empty.
        const QString program = arguments.value(0).section(u'/', -1);
        finish(stdout, parser.helpText().replace(QLatin1String("<executable_name>"), program), 0);
    }
    if (parser.isSet(version))
        finish(stdout, QStringLiteral(TIDEWELL_PRODUCT " " TIDEWELL_VERSION "\n"), 0);
    // Only the first stray argument is named.
    if (!parser.positionalArguments().isEmpty())
        finish(stderr,
               QStringLiteral("Unexpected argument: %1\nTry --help.\n")
                   .arg(parser.positionalArguments().first()),
               2);
    // An unset --config gives an empty configFile, meaning the default file.
    CommandLine result{parser.value(config)};
    if (daemonOptions) {
        result.readCodecOptions(parser.isSet(list), parser.value(rate), parser.value(channels));
        result.checkConfig = parser.isSet(check);
    }
    return result;
}

void CommandLine::readCodecOptions(bool list, const QString& rateText, const QString& channelText) {
    listCodecs = list;
    bool ok = true;
    // An empty text means the option was not given, and the field keeps 0.
    if (!rateText.isEmpty()) {
        rate = rateText.toInt(&ok);
        // Example: "--rate 44100" passes, while "0", "-8000" and "44.1k" end the program with
        // status 2.
        if (!ok || rate <= 0)
            finish(stderr, QStringLiteral("--rate takes a sample rate in Hz.\n"), 2);
    }
    if (!channelText.isEmpty()) {
        channels = channelText.toInt(&ok);
        // Only 1 or 2 pass; "3" or "two" end the program with status 2.
        if (!ok || channels < 1 || channels > 2)
            finish(stderr, QStringLiteral("--channels takes 1 or 2.\n"), 2);
    }
}
