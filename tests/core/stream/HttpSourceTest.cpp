/*
 * Tests HttpSource directly against a local test server. open builds a request for a server path
 * with an optional byte range; body then reads through the source's avio context until it has the
 * bytes asked for or a read returns nothing. Tests cover redirects, chunked and ICY bodies, header
 * bounds, ranges and giving up.
 */
#include "stream/http/HttpSource.h"
#include "StreamServer.h"

#include <QElapsedTimer>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class HttpSourceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new StreamServer;
        ASSERT_TRUE(server->start({"--title", "Chunk Song", "--metaint", "4000"}));
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static std::unique_ptr<HttpSource> open(const QString& path, int* error, qint64 offset = 0,
                                            qint64 end = -1) {
        HttpSource::Request request{server->url(path), "QVTidewell", 10000, nullptr};
        request.offset = offset;
        request.endOffset = end;
        return HttpSource::Open(request, error);
    }
    // avio_read may return fewer bytes than asked, so it loops; a result of 0 or below stops it,
    // and the array is cut to what came.
    static QByteArray body(HttpSource& source, int bytes) {
        QByteArray data(bytes, '\0');
        int got = 0;
        while (got < bytes) {
            const int n = avio_read(
                source.Io(), reinterpret_cast<unsigned char*>(data.data()) + got, bytes - got);
            if (n <= 0)
                break;
            got += n;
        }
        return data.left(got);
    }
    static StreamServer* server;
};

StreamServer* HttpSourceTest::server = nullptr;

// Whether the bytes are MPEG audio frames one after another from `at` on, as the test
// station sends them (MPEG-1 Layer III, 44.1 kHz, 128 kbit/s: 417 or 418 bytes).
bool FramesFollowEachOther(const QByteArray& data, qsizetype at) {
    int frames = 0;
    while (at + 4 <= data.size()) {
        const auto b1 = quint8(data[at + 1]), b2 = quint8(data[at + 2]);
        if (quint8(data[at]) != 0xFF || (b1 & 0xE0) != 0xE0)
            return false;
        at += 417 + ((b2 >> 1) & 1);
        ++frames;
    }
    return frames > 10;
}

} // namespace

TEST_F(HttpSourceTest, FollowsRedirectsJoinsChunksAndTakesOutIcyMetadata) {
    for (const char* path : {"/redirect", "/chunked.mp3", "/icy.mp3"}) {
        SCOPED_TRACE(path);
        int error = 0;
        const auto source = open(path, &error);
        ASSERT_TRUE(source) << error;
        EXPECT_TRUE(source->StatusLine().contains("200"));
        EXPECT_EQ(source->Header("ICY-METAINT"), "4000");

        // Ten metadata blocks, some straddling the chunks' edges (999 bytes each).
        const QByteArray data = body(*source, 40000);
        ASSERT_EQ(data.size(), 40000);
        EXPECT_FALSE(data.contains("StreamTitle"));
        EXPECT_TRUE(FramesFollowEachOther(data, data.indexOf("\xFF\xFB")));
        EXPECT_EQ(source->IcyMetadata(), "StreamTitle='Chunk Song';StreamUrl='';");
    }
    int error = 0;
    EXPECT_TRUE(open("/redirect", &error)->Url().endsWith("/stream.mp3"));
    // A redirect loop gives up with a 4xx error code.
    EXPECT_FALSE(open("/redirect-loop", &error));
    EXPECT_EQ(error, AVERROR_HTTP_OTHER_4XX);
}

TEST_F(HttpSourceTest, AHeaderBeyondItsBoundIsRefusedAtOnce) {
    QElapsedTimer timer;
    timer.start();
    int error = 0;
    EXPECT_FALSE(open("/endless-header", &error));
    EXPECT_EQ(error, AVERROR_INVALIDDATA);
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST_F(HttpSourceTest, ByteRangesGiveExactlyTheirBytes) {
    int error = 0;
    // The file answers range requests only.
    const auto whole = open("/hls/ranges.ts", &error, 0, 3000);
    ASSERT_TRUE(whole) << error;
    const QByteArray all = body(*whole, 5000);
    ASSERT_EQ(all.size(), 3000);
    const auto head = open("/hls/ranges.ts", &error, 0, 1000);
    const auto tail = open("/hls/ranges.ts", &error, 1000, 3000);
    ASSERT_TRUE(head && tail);
    EXPECT_EQ(body(*head, 5000) + body(*tail, 5000), all);
}

TEST_F(HttpSourceTest, GivingUpEndsAWaitForAnAnswer) {
    std::atomic<bool> giveUp{false};
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        giveUp = true;
    });
    QElapsedTimer timer;
    timer.start();
    int error = 0;
    // The give-up callback turns true after 300 ms. Open must then return with AVERROR_EXIT well
    // within the 10000 given in the request.
    HttpSource::Request request{server->url("/never"), "QVTidewell", 10000,
                                [&] { return giveUp.load(); }};
    EXPECT_FALSE(HttpSource::Open(request, &error));
    later.join();
    EXPECT_EQ(error, AVERROR_EXIT);
    EXPECT_LT(timer.elapsed(), 1000);
}
