// Reads a video file back through libavformat and decodes its first frame.
#include "support/mediaprobe.h"

namespace mediaprobe {

Probe probe(const std::string& path) {
    Probe p;
    AVFormatContext* in = nullptr;
    // On failure avformat_open_input frees the context itself, so there is nothing to close here,
    // unlike after the next call.
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return p;
    if (avformat_find_stream_info(in, nullptr) < 0) {
        avformat_close_input(&in);
        return p;
    }
    p.opened = true;
    if (const AVDictionaryEntry* e = av_dict_get(in->metadata, "major_brand", nullptr, 0))
        p.majorBrand = e->value;
    // A negative index means that the file has no such stream; the matching fields of the probe
    // then keep their defaults.
    const int vi = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int ai = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* decoder = nullptr;
    if (vi >= 0) {
        const AVStream* st = in->streams[vi];
        const AVCodecParameters* par = st->codecpar;
        p.codec = par->codec_id;
        p.profile = par->profile;
        p.pixelFormat = par->format;
        p.width = par->width, p.height = par->height;
        p.range = par->color_range, p.matrix = par->color_space;
        p.primaries = par->color_primaries, p.transfer = par->color_trc;
        // Stream times count in units of time_base: a duration of 25600 at 1/12800 is 2.0 seconds.
        p.videoDuration = double(st->duration) * av_q2d(st->time_base);
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, par);
        avcodec_open2(decoder, codec, nullptr);
    }
    if (ai >= 0) {
        const AVStream* st = in->streams[ai];
        p.audioCodec = st->codecpar->codec_id;
        p.sampleRate = st->codecpar->sample_rate;
        p.channels = st->codecpar->ch_layout.nb_channels;
        p.audioDuration = double(st->duration) * av_q2d(st->time_base);
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto takeFrame = [&] {
        // A filled y marks the first frame as taken, and later calls do nothing.
        if (!p.y.empty() || avcodec_receive_frame(decoder, frame) < 0) return;
        p.yStride = frame->linesize[0], p.cStride = frame->linesize[1];
        // Whole rows are copied with their padding, so a pixel must be looked up through the
        // stride, not the width. The chroma planes have half the rows, as in 4:2:0 video: 64 luma
        // rows go with 32 of U and 32 of V.
        p.y.assign(frame->data[0], frame->data[0] + frame->linesize[0] * frame->height);
        p.u.assign(frame->data[1], frame->data[1] + frame->linesize[1] * (frame->height / 2));
        p.v.assign(frame->data[2], frame->data[2] + frame->linesize[2] * (frame->height / 2));
    };
    while (av_read_frame(in, packet) >= 0) {
        if (packet->stream_index == vi) {
            // Packets come in decoding order, so with B-frames these times need not ascend. They
            // are stored before the send, whether or not the decoder accepts the packet.
            p.videoSeconds.push_back(double(packet->pts) * av_q2d(in->streams[vi]->time_base));
            if (avcodec_send_packet(decoder, packet) >= 0) takeFrame();
        }
        av_packet_unref(packet);
    }
    if (decoder) {
        // A null packet starts draining. A decoder that delays its output may hold even the first
        // frame until then, as can happen with a very short file.
        avcodec_send_packet(decoder, nullptr);
        takeFrame();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&in);
    return p;
}

} // namespace mediaprobe
