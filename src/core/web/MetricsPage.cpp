/*
 * Builds the Prometheus text exposition from a WebSnapshot. kStationMetrics is a table of name,
 * help text, kind and a function that reads one value from a station. addStations turns each table
 * entry into one family with one sample per station, addProgram adds the program-wide families,
 * and MetricsText has the client library's TextSerializer write them in that order. MetricsRoute
 * wraps this as a reserved route that reads the main tick's age from a TickBeat at each scrape.
 */
#include "web/MetricsPage.h"

#include "web/StatusPages.h"

#include <prometheus/client_metric.h>
#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>

#include <string>
#include <vector>

namespace {

using Value = std::optional<double>;

double flag(bool on) {
    return on ? 1.0 : 0.0;
}

// What a value may need besides its station: the snapshot's time, and the zone of the
// local times it holds.
struct Moment {
    // The snapshot's own time in milliseconds, so ages are measured against the moment the
    // snapshot was taken.
    qint64 ms;
    QTimeZone zone;
};

struct StationMetric {
    const char* name;
    const char* help;
    // True makes the family a counter and stores the value in the sample's counter field; false
    // makes it a gauge.
    bool counter;
    // Returning no value leaves that station out of the family, rather than reporting 0 for
    // something that does not exist.
    Value (*value)(const StationSnapshot& st, const Moment& now);
};

// Families are written in the order of this table.
const StationMetric kStationMetrics[] = {
    {"tidewell_station_connected", "1 while the stream is online.", false,
     [](const StationSnapshot& s, const Moment&) -> Value {
         return flag(s.LinkState == Link::Online);
     }},
    {"tidewell_station_connection_lost",
     "1 from when the connection detector declared the connection lost until it declares it "
     "restored.",
     false,
     [](const StationSnapshot& s, const Moment&) -> Value { return flag(s.ConnectionLost); }},
    {"tidewell_station_silent",
     "1 from when the silence detector declared silence until sound is back.", false,
     [](const StationSnapshot& s, const Moment&) -> Value { return flag(s.Silent); }},
    {"tidewell_station_recording", "1 while a recording file is open.", false,
     [](const StationSnapshot& s, const Moment&) -> Value { return flag(s.FileOpen); }},
    {"tidewell_station_record_wanted",
     "1 while the station is to record (start mode, record button or web page), file or not.",
     false,
     [](const StationSnapshot& s, const Moment&) -> Value { return flag(s.RecState != Rec::Off); }},
    {"tidewell_station_buffer_fill_ratio", "How full the stream's network buffer is, 0 to 1.",
     false, [](const StationSnapshot& s, const Moment&) -> Value { return s.BufferFill / 100.0; }},
    {"tidewell_station_title_age_seconds",
     "Seconds since the stream's title last changed; absent before the first title.", false,
     [](const StationSnapshot& s, const Moment& now) -> Value {
         // A TitleChangedMs of 0 means no title has been seen yet.
         if (s.Tally.TitleChangedMs == 0)
             return std::nullopt;
         // Example: snapshot at 125000 ms, title changed at 120500 ms, gives 4.5 seconds.
         return double(now.ms - s.Tally.TitleChangedMs) / 1000.0;
     }},
    {"tidewell_station_file_start_time_seconds",
     "When the open recording file was begun, in seconds since the epoch; absent while none is.",
     false,
     [](const StationSnapshot& s, const Moment& now) -> Value {
         if (!s.FileOpen)
             return std::nullopt;
         // FileStartTime is a local time, turned into epoch milliseconds in the snapshot's zone;
         // the integer division drops the milliseconds before the conversion to double.
         return double(EpochMs(s.FileStartTime, now.zone) / 1000);
     }},
    {"tidewell_station_connection_losses_total", "Connections declared lost.", true,
     [](const StationSnapshot& s, const Moment&) -> Value {
         return double(s.Tally.ConnectionLosses);
     }},
    {"tidewell_station_silences_total", "Silences declared.", true,
     [](const StationSnapshot& s, const Moment&) -> Value { return double(s.Tally.Silences); }},
    {"tidewell_station_file_errors_total",
     "Recording files that could not be made, opened or written.", true,
     [](const StationSnapshot& s, const Moment&) -> Value { return double(s.Tally.FileErrors); }},
    {"tidewell_station_written_bytes_total", "Bytes of encoded audio the recording files took.",
     true,
     [](const StationSnapshot& s, const Moment&) -> Value { return double(s.Tally.BytesWritten); }},
    {"tidewell_station_written_audio_seconds_total",
     "Seconds of audio given to open recording files.", true,
     [](const StationSnapshot& s, const Moment&) -> Value { return s.Tally.AudioSeconds; }},
    {"tidewell_station_dropped_audio_seconds_total",
     "Seconds of audio dropped because the encoder fell behind.", true,
     [](const StationSnapshot& s, const Moment&) -> Value { return s.Tally.DroppedSeconds; }},
};

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// Only the field matching the type is set; the serializer reads the counter or gauge field
// according to the family's type.
ClientMetric sample(std::vector<ClientMetric::Label> labels, MetricType type, double value) {
    ClientMetric m;
    m.label = std::move(labels);
    (type == MetricType::Counter ? m.counter.value : m.gauge.value) = value;
    return m;
}

void addStations(std::vector<MetricFamily>& out, const WebSnapshot& snap) {
    // The system zone is looked up once per scrape and shared by every station.
    const Moment now{snap.NowMs, QTimeZone::systemTimeZone()};
    // Labels are built once per station and copied into that station's sample of each family.
    std::vector<std::vector<ClientMetric::Label>> labels;
    labels.reserve(snap.Stations.size());
    for (const StationSnapshot& st : snap.Stations)
        labels.push_back(
            {{"number", std::to_string(st.Number)}, {"station", st.Name.toStdString()}});
    for (const StationMetric& m : kStationMetrics) {
        const MetricType type = m.counter ? MetricType::Counter : MetricType::Gauge;
        // Each family begins empty; one whose function returns no value for any station is still
        // added, with no samples.
        MetricFamily family{m.name, m.help, type, {}};
        family.metric.reserve(snap.Stations.size());
        // labels[i] belongs to Stations[i], as both were built in the snapshot's order.
        for (size_t i = 0; i < snap.Stations.size(); ++i)
            if (const Value v = m.value(snap.Stations[i], now))
                family.metric.push_back(sample(labels[i], type, *v));
        out.push_back(std::move(family));
    }
}

// A family of one sample without labels.
MetricFamily single(const char* name, const char* help, MetricType type, double value) {
    // The sample is built with no labels, so the family holds one unlabelled series.
    return {name, help, type, {sample({}, type, value)}};
}

void addProgram(std::vector<MetricFamily>& out, const WebSnapshot& snap,
                std::optional<double> tickAge) {
    const MetricType gauge = MetricType::Gauge;
    const MetricType counter = MetricType::Counter;
    out.push_back(
        single("tidewell_stations", "Stations configured.", gauge, double(snap.Stations.size())));
    out.push_back(single("tidewell_recording_free_bytes",
                         "Bytes free for the program on the recordings' volume at the disk "
                         "guard's last look.",
                         gauge, double(snap.FreeBytes)));
    out.push_back(single("tidewell_disk_space_low", "1 while the disk guard holds the recordings.",
                         gauge, flag(snap.SpaceLow)));
    out.push_back(single("tidewell_mail_notices_queued", "Notices waiting to be mailed.", gauge,
                         snap.MailQueued));
    out.push_back(single("tidewell_mail_notices_sent_total", "Notices the mail server took.",
                         counter, double(snap.Mail.Sent)));
    out.push_back(single("tidewell_mail_notices_failed_total",
                         "Attempts to mail a notice that failed; the notice stays queued.", counter,
                         double(snap.Mail.Failed)));
    out.push_back(single("tidewell_mail_notices_dropped_total",
                         "Notices given up: mail settings incomplete, or refused for good.",
                         counter, double(snap.Mail.Dropped)));
    out.push_back(single("tidewell_start_time_seconds",
                         "When the program started, in seconds since the epoch.", gauge,
                         double(snap.StartMs / 1000)));
    // Without a tick age the family is left out, rather than reporting an age of 0.
    if (tickAge)
        out.push_back(single("tidewell_main_tick_age_seconds",
                             "Seconds since the main tick last ran.", gauge, *tickAge));
    // A gauge fixed at 1 whose only information is the version label.
    out.push_back({"tidewell_build_info",
                   "The program's version, as a label.",
                   gauge,
                   {sample({{"version", snap.VersionText.toStdString()}}, gauge, 1)}});
}

} // namespace

// Families are built fresh per call from the snapshot alone, so concurrent scrapes need no lock.
QByteArray MetricsText(const WebSnapshot& snap, std::optional<double> tickAgeSeconds) {
    std::vector<MetricFamily> families;
    addStations(families, snap);
    addProgram(families, snap, tickAgeSeconds);
    return QByteArray::fromStdString(prometheus::TextSerializer().Serialize(families));
}

ReservedRoutes::Route MetricsRoute(const TickBeat& beat) {
    // The beat is captured by reference, so it must outlive the route; its age is read at each
    // request, not when the route is made.
    return [&beat](const HttpRequest&, const WebSnapshot& snap, const QByteArray& rest) {
        // Only the route's exact path is served; anything after it is a 404.
        if (!rest.isEmpty())
            return TextResponse(404, "not found");
        // The content type names version 0.0.4 of the Prometheus text format; the empty braces are
        // the realm, which only a 401 uses.
        return HttpResponse{200,
                            "text/plain; version=0.0.4; charset=utf-8",
                            MetricsText(snap, beat.AgeSeconds()),
                            {},
                            {{"X-Content-Type-Options", "nosniff"}}};
    };
}
