// A written video file read back with libavformat and libavcodec: container brand, stream
// parameters, packet times and the samples of the first decoded frame, for the writer tests.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace mediaprobe {

// What a written file holds, as libavformat and libavcodec read it back.
struct Probe {
    bool opened = false;
    std::string majorBrand;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = 0;
    int pixelFormat = -1;
    int width = 0, height = 0;
    AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
    AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
    AVColorPrimaries primaries = AVCOL_PRI_UNSPECIFIED;
    AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
    std::vector<double> videoSeconds; // presentation time of each video packet
    double videoDuration = 0;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    int sampleRate = 0, channels = 0;
    double audioDuration = 0;
    // Samples of the first decoded frame: Y, U, V at a pixel.
    std::vector<std::uint8_t> y, u, v;
    int yStride = 0, cStride = 0;

    int lumaAt(int x, int yy) const { return y[std::size_t(yy * yStride + x)]; }
    int cbAt(int x, int yy) const { return u[std::size_t(yy / 2 * cStride + x / 2)]; }
    int crAt(int x, int yy) const { return v[std::size_t(yy / 2 * cStride + x / 2)]; }
};

// opened is false when the file cannot be read as a media file.
Probe probe(const std::string& path);

} // namespace mediaprobe
