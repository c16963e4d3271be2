// MediaWriter on FFmpeg in-process: libx264 (or another H.264 encoder) and the native AAC
// encoder, muxed by libavformat's mov/mp4/ipod muxers, RGB frames converted by libswscale.
#include "std_core/platform/media.h"

#include "std_core/data/checked.h"
#include "std_core/platform/parallel.h"

extern "C" {
#include <libavutil/log.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

namespace {

// Turns pixel frames and 16-bit samples into one H.264/AAC file at a time, with all per-file state
// held in a State object that exists only between a successful open and finish. Opening sets up
// the encoders first and creates the file last, so the header can describe finished streams. Video
// frames are converted into one reusable 4:2:0 frame; audio is converted to planar float and
// queued until a full encoder frame is available. Both then pass through send, which drains the
// encoder, rescales timestamps and hands packets to the muxer. Finishing flushes both encoders,
// writes the trailer and destroys the State.
std::string avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Joins the failed step and the library's own text into one log line of the form "step: reason".
// The code must be a negative FFmpeg error, not a boolean or a byte count.
MediaResult avFailure(const char* what, int code) {
    return MediaResult::failure(std::string(what) + ": " + avErrorText(code));
}

// The muxer for the path's extension; "ipod" because libavformat's "m4v" is a raw MPEG-4
// Part 2 stream, not the MP4-family file players expect under that name.
const char* muxerForPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: "clips.mp4/take" has no extension and
    // yields null, while "clips/take.MP4" goes on to match "mp4".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    std::string ext = path.substr(dot + 1);
    // Lowercases ASCII letters by hand, so the result does not depend on the process locale.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (ext == "mov") return "mov";
    if (ext == "mp4") return "mp4";
    if (ext == "m4v") return "ipod";
    return nullptr;
}

// Prefers libx264 by name and otherwise takes whatever H.264 encoder the library is built with.
// Null means there is none, which openVideo reports as a failure.
const AVCodec* findH264Encoder() {
    if (const AVCodec* x264 = avcodec_find_encoder_by_name("libx264")) return x264;
    return avcodec_find_encoder(AV_CODEC_ID_H264);
}

// Walks a codec's capability array up to its terminator: AV_PIX_FMT_NONE for pixel formats,
// AV_SAMPLE_FMT_NONE for sample formats, 0 for sample rates. The terminator itself never matches,
// because the loop stops before comparing it.
template <typename T> bool listHas(const T* list, T terminator, T wanted) {
    if (!list) return true; // the codec does not say, so it takes anything
    for (; *list != terminator; ++list)
        if (*list == wanted) return true;
    return false;
}

// FFmpeg's encoders report every file's settings and statistics; only errors belong in our log.
void quietLibraryLog() {
    // The log level is global to the process and writers may be opened on several threads, so it
    // is set once, under call_once.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

} // namespace

// Owns the FFmpeg objects of one file. The two AVStream pointers are borrowed: they belong to the
// format context and go with it. Members start null and are filled step by step, so a State
// abandoned halfway through opening can still be destroyed.
struct MediaWriter::State {
    std::string path;
    // Tells open whether a failed attempt has to remove the file. It stays false until the path
    // has really been opened for writing, so an earlier failure leaves an existing file of that
    // name alone.
    bool fileCreated = false;
    // Gates the flush and the trailer in close, since a trailer may not be written without a
    // header.
    bool headerWritten = false;
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* videoStream = nullptr;
    AVFrame* videoFrame = nullptr;
    SwsContext* scaler = nullptr;
    // Input format the cached scaler was built for; NONE forces a rebuild on the next RGB frame.
    AVPixelFormat scalerInput = AV_PIX_FMT_NONE;
    std::vector<std::uint8_t> padded; // black-padded copy of a frame smaller than the file
    // Starting at -1 lets 0 be the first index and rejects negative ones.
    std::int64_t lastFrameIndex = -1;
    // Stays null for a file without audio; writeAudio and close test it for that.
    AVCodecContext* audio = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* audioFrame = nullptr;
    AVAudioFifo* audioFifo = nullptr;
    std::vector<std::vector<float>> planes; // one channel of converted samples each
    // Running sample count per channel, used as the next audio frame's timestamp because the audio
    // time base is one sample.
    std::int64_t audioSamplesSent = 0;
    // One packet reused by both encoders; the muxer takes over its contents at each write.
    AVPacket* packet = nullptr;

    // Releases without flushing or writing a trailer; that is the job of close. The file handle is
    // closed before the format context that points to it is freed. After close the handle is
    // already null, so it is not closed twice.
    ~State() {
        if (format && format->pb) avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        av_frame_free(&videoFrame);
        av_frame_free(&audioFrame);
        if (audioFifo) av_audio_fifo_free(audioFifo);
        sws_freeContext(scaler);
        av_packet_free(&packet);
    }

    MediaResult openVideo(const MediaWriterSettings& s, int width, int height);
    MediaResult openAudio(const MediaWriterSettings& s);
    MediaResult openFile();
    MediaResult fillFromRgb(const MediaFrame& frame);
    void fillFromYuy2(const MediaFrame& frame);
    MediaResult send(AVCodecContext* codec, AVStream* stream, const AVFrame* frame);
    MediaResult sendAudioFrames(bool flushAll);
    MediaResult close();
};

// Needs the format context to exist already, because its flags steer the encoder and the stream is
// added to it. The encoder is opened before its parameters are copied to the stream, as opening is
// what fills in the codec headers.
MediaResult MediaWriter::State::openVideo(const MediaWriterSettings& s, int width, int height) {
    const AVCodec* codec = findH264Encoder();
    if (!codec) return MediaResult::failure("no H.264 encoder available");
    if (!listHas(codec->pix_fmts, AV_PIX_FMT_NONE, AV_PIX_FMT_YUV420P))
        return MediaResult::failure(std::string(codec->name) + " does not take 4:2:0 frames");
    video = avcodec_alloc_context3(codec);
    if (!video) return MediaResult::failure("out of memory");
    int num = 0, den = 0;
    // The time base is the duration of one frame in lowest terms, so a frame index serves directly
    // as a timestamp: 2/60 becomes 1/30, and index 45 then means 1.5 seconds. Both inputs fit an
    // int, as open checks the value, so the reduction is exact.
    av_reduce(&num, &den, s.frameDurationValue, s.frameDurationTimescale, INT_MAX);
    video->time_base = AVRational{num, den};
    video->framerate = AVRational{den, num};
    video->width = width;
    video->height = height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->sample_aspect_ratio = AVRational{1, 1};
    // Every frame's timestamp is its index, so no frame may be reordered.
    video->max_b_frames = 0;
    video->gop_size = std::max(1, s.gopSize);
    // Caps the peak at the mean rate with a buffer worth one second of bits, e.g. 8,000,000 bits
    // at 8 Mbit/s. The buffer field is an int, hence the clamp. With a rate of 0 none of this is
    // set and the encoder's default quality control applies.
    if (s.videoBitRate > 0) {
        video->bit_rate = s.videoBitRate;
        video->rc_max_rate = s.videoBitRate;
        video->rc_buffer_size = int(std::min<std::int64_t>(s.videoBitRate, INT_MAX));
    }
    // The samples are BT.601 limited range whatever the source; the display is BT.709.
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->colorspace = AVCOL_SPC_SMPTE170M;
    video->color_range = AVCOL_RANGE_MPEG;
    video->profile = FF_PROFILE_H264_MAIN;
    // MOV and MP4 keep the codec headers once in the file header instead of in each keyframe. The
    // flag has to be set before the encoder is opened to have an effect.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "profile", "main", 0);
    av_dict_set(&options, "preset", "medium", 0);
    const int rc = avcodec_open2(video, codec, &options);
    av_dict_free(&options); // options another encoder does not know are left here, unused
    if (rc < 0) return avFailure("could not open the H.264 encoder", rc);

    videoStream = avformat_new_stream(format, nullptr);
    if (!videoStream) return MediaResult::failure("out of memory");
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    videoStream->sample_aspect_ratio = video->sample_aspect_ratio;
    if (int e = avcodec_parameters_from_context(videoStream->codecpar, video); e < 0)
        return avFailure("could not describe the video stream", e);

    videoFrame = av_frame_alloc();
    if (!videoFrame) return MediaResult::failure("out of memory");
    videoFrame->format = AV_PIX_FMT_YUV420P;
    videoFrame->width = width;
    videoFrame->height = height;
    videoFrame->color_primaries = video->color_primaries;
    videoFrame->color_trc = video->color_trc;
    videoFrame->colorspace = video->colorspace;
    videoFrame->color_range = video->color_range;
    // Allocates the planes once from the format and size set above. writeVideoFrame refills this
    // frame each time instead of allocating a new one.
    if (int e = av_frame_get_buffer(videoFrame, 0); e < 0)
        return avFailure("could not allocate a video frame", e);
    return MediaResult::success();
}

// Runs after openVideo and only when audio was asked for, so the audio stream comes second in the
// file. The encoder's limits are checked before anything is allocated, which gives a clear message
// instead of a general open error.
MediaResult MediaWriter::State::openAudio(const MediaWriterSettings& s) {
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (!codec) return MediaResult::failure("no AAC encoder available");
    if (!listHas(codec->sample_fmts, AV_SAMPLE_FMT_NONE, AV_SAMPLE_FMT_FLTP))
        return MediaResult::failure("the AAC encoder does not take planar float samples");
    // The explicit test for zero or less is needed because listHas accepts any value when the
    // codec publishes no list.
    if (s.sampleRate <= 0 || !listHas(codec->supported_samplerates, 0, s.sampleRate))
        return MediaResult::failure("AAC does not support " + std::to_string(s.sampleRate) +
                                    " samples per second");
    if (s.channels < 1 || s.channels > 8)
        return MediaResult::failure("AAC audio needs 1 to 8 channels");
    audio = avcodec_alloc_context3(codec);
    if (!audio) return MediaResult::failure("out of memory");
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = s.sampleRate;
    av_channel_layout_default(&audio->ch_layout, s.channels);
    audio->bit_rate = std::max<std::int64_t>(s.audioBitRate, 0);
    // One tick per sample, so timestamps are plain sample counts: at 44100 per second, sample
    // 88200 plays at 2 seconds.
    audio->time_base = AVRational{1, s.sampleRate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int e = avcodec_open2(audio, codec, nullptr); e < 0)
        return avFailure("could not open the AAC encoder", e);
    // Opening the encoder sets frame_size. Zero would mean that frames may have any length, while
    // sendAudioFrames cuts the queue into pieces of exactly this size.
    if (audio->frame_size <= 0) return MediaResult::failure("the AAC encoder has no frame size");

    audioStream = avformat_new_stream(format, nullptr);
    if (!audioStream) return MediaResult::failure("out of memory");
    audioStream->time_base = audio->time_base;
    if (int e = avcodec_parameters_from_context(audioStream->codecpar, audio); e < 0)
        return avFailure("could not describe the audio stream", e);

    // The capacity is only a starting size; the FIFO grows when writeAudio puts in more.
    audioFifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, s.channels, audio->frame_size);
    audioFrame = av_frame_alloc();
    if (!audioFifo || !audioFrame) return MediaResult::failure("out of memory");
    audioFrame->format = AV_SAMPLE_FMT_FLTP;
    audioFrame->sample_rate = s.sampleRate;
    audioFrame->nb_samples = audio->frame_size;
    if (int e = av_channel_layout_copy(&audioFrame->ch_layout, &audio->ch_layout); e < 0)
        return avFailure("could not set the channel layout", e);
    if (int e = av_frame_get_buffer(audioFrame, 0); e < 0)
        return avFailure("could not allocate an audio frame", e);
    planes.assign(std::size_t(s.channels), {});
    return MediaResult::success();
}

// Comes after all streams exist, since the header describes them. It is also the first step to
// touch the disk, so a missing encoder or a bad sample rate cannot truncate an existing file.
MediaResult MediaWriter::State::openFile() {
    // Only the file protocol: a name such as "pipe:1.mp4" or "http:x.mov" is a file name here.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int rc =
        avio_open2(&format->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) return avFailure("could not create the file", rc);
    fileCreated = true;
    // The muxer may replace the streams' time bases here, which is why send rescales each packet
    // instead of assuming that encoder and stream agree.
    if (int e = avformat_write_header(format, nullptr); e < 0)
        return avFailure("could not write the file header", e);
    headerWritten = true;
    return MediaResult::success();
}

// Copies a frame smaller than the file into a black frame of the file's size when needed, then
// converts it with BT.601 limited-range coefficients, matching the stream's colour tags.
MediaResult MediaWriter::State::fillFromRgb(const MediaFrame& frame) {
    const int w = video->width, h = video->height;
    const std::uint8_t* src = frame.data;
    int srcStride = int(frame.stride);
    // A frame at least as large as the file is read in place: the scaler takes w pixels from each
    // of the first h rows and steps by the frame's own stride, which crops to the top left. The
    // copy is also taken when the stride does not fit the int swscale expects.
    if (frame.width < w || frame.height < h || frame.stride > INT_MAX) {
        const std::size_t rowBytes = std::size_t(w) * 4;
        // Refills the whole buffer with black each time, so nothing of an earlier frame shows in
        // the border. The vector keeps its memory between frames.
        padded.assign(rowBytes * std::size_t(h), 0);
        const int alphaOffset = 3;
        for (std::size_t i = alphaOffset; i < padded.size(); i += 4) padded[i] = 255;
        const std::size_t copyBytes = std::size_t(std::min(w, frame.width)) * 4;
        for (int y = 0; y < std::min(h, frame.height); ++y)
            std::copy_n(frame.data + std::ptrdiff_t(y) * frame.stride, copyBytes,
                        padded.data() + std::size_t(y) * rowBytes);
        src = padded.data();
        srcStride = int(rowBytes);
    }
    const AVPixelFormat srcFormat =
        frame.format == MEDIA_PIXEL_BGRA8 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA;
    // The scaler is kept between frames and rebuilt when the channel order changes. Its size
    // cannot change while a file is open. scalerInput is set only after success, so a failed setup
    // is tried again on the next frame.
    if (srcFormat != scalerInput) {
        sws_freeContext(scaler);
        scalerInput = AV_PIX_FMT_NONE;
        scaler = sws_getContext(w, h, srcFormat, w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                nullptr, nullptr);
        if (!scaler) return MediaResult::failure("could not set up the colour conversion");
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        // Source range 1 is full-range RGB and destination range 0 is limited-range YUV.
        // Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, for contrast and saturation
        // leave the picture unadjusted.
        sws_setColorspaceDetails(scaler, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
        scalerInput = srcFormat;
    }
    const std::uint8_t* const srcPlanes[1] = {src};
    const int srcStrides[1] = {srcStride};
    sws_scale(scaler, srcPlanes, srcStrides, 0, h, videoFrame->data, videoFrame->linesize);
    return MediaResult::success();
}

// Keeps Y as given and averages U and V over each pair of rows (4:2:2 to 4:2:0).
void MediaWriter::State::fillFromYuy2(const MediaFrame& frame) {
    const int pairs = video->width / 2;
    // Works in whole pixel pairs, so the last column of an odd-width frame is dropped: 5 pixels
    // give 2 pairs.
    const int inPairs = std::min(pairs, frame.width / 2);
    const int inRows = std::min(video->height, frame.height);
    AVFrame* out = videoFrame;
    // One task per chroma row writes its own two luma rows and one row each of U and V, so no two
    // tasks touch the same output and no lock is needed.
    parallelFor(video->height / 2, [&, out](int chromaRow) {
        // Y, U, Y, V of one black pair in limited range, where black is 16 and neutral chroma 128.
        static const std::uint8_t black[4] = {16, 128, 16, 128};
        const std::uint8_t* rows[2];
        std::uint8_t* luma[2];
        for (int k = 0; k < 2; ++k) {
            const int y = chromaRow * 2 + k;
            rows[k] = y < inRows ? frame.data + std::ptrdiff_t(y) * frame.stride : nullptr;
            luma[k] = out->data[0] + std::ptrdiff_t(y) * out->linesize[0];
        }
        std::uint8_t* u = out->data[1] + std::ptrdiff_t(chromaRow) * out->linesize[1];
        std::uint8_t* v = out->data[2] + std::ptrdiff_t(chromaRow) * out->linesize[2];
        for (int j = 0; j < pairs; ++j) {
            const std::uint8_t* p[2];
            for (int k = 0; k < 2; ++k) {
                // The choice is made per row and pair, so chroma at the bottom edge can mix
                // picture and black. With 3 input rows in a 4-row file, the second chroma row
                // averages row 2 with 128.
                p[k] = rows[k] && j < inPairs ? rows[k] + std::ptrdiff_t(j) * 4 : black;
                luma[k][2 * j] = p[k][0];
                luma[k][2 * j + 1] = p[k][2];
            }
            // Adding 1 before the shift rounds halves up: 100 and 103 give 204 >> 1 = 102.
            u[j] = std::uint8_t((p[0][1] + p[1][1] + 1) >> 1);
            v[j] = std::uint8_t((p[0][3] + p[1][3] + 1) >> 1);
        }
    });
}

// Sends one frame (or the end of the stream, with null) and writes every packet that is ready.
MediaResult MediaWriter::State::send(AVCodecContext* codec, AVStream* stream,
                                     const AVFrame* frame) {
    if (int e = avcodec_send_frame(codec, frame); e < 0) return avFailure("encoding failed", e);
    for (;;) {
        const int e = avcodec_receive_packet(codec, packet);
        // EAGAIN means the encoder wants more input before it yields another packet; EOF means it
        // is fully drained after a null frame. Both are the normal way out of the loop.
        if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return MediaResult::success();
        if (e < 0) return avFailure("encoding failed", e);
        // Without reordering each video packet lasts one frame; the last one needs it said.
        if (codec == video && packet->duration == 0) packet->duration = 1;
        // Converts from encoder ticks to stream ticks. If the muxer chose 1/15360 for a 1/30
        // video, timestamp 3 becomes 1536. Without this the file would play at the wrong speed.
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Buffers packets as needed to interleave audio and video by time. It takes over the
        // packet's data and leaves the packet blank, ready for the next receive.
        if (int w = av_interleaved_write_frame(format, packet); w < 0)
            return avFailure("writing to the file failed", w);
    }
}

// Sends full encoder frames from the FIFO and, with flushAll, the short rest as well. With a frame
// size of 1024 and 2500 samples queued, two frames go out and 452 samples wait for more audio or
// for the flush.
MediaResult MediaWriter::State::sendAudioFrames(bool flushAll) {
    const int frameSize = audio->frame_size;
    for (;;) {
        const int available = av_audio_fifo_size(audioFifo);
        if (available == 0 || (available < frameSize && !flushAll)) return MediaResult::success();
        // The encoder may still hold a reference to the previous buffer; this gives the frame a
        // fresh one in that case, so queued audio is not overwritten.
        if (int e = av_frame_make_writable(audioFrame); e < 0)
            return avFailure("could not allocate an audio frame", e);
        int n = std::min(available, frameSize);
        const int got =
            av_audio_fifo_read(audioFifo, reinterpret_cast<void**>(audioFrame->data), n);
        if (got < n) return MediaResult::failure("audio buffer underrun");
        // An encoder without the small-last-frame capability needs full frames, so the rest is
        // filled with silence: 452 samples become 1024, and the count sent grows by 1024.
        if (n < frameSize && !(audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
            for (int c = 0; c < audio->ch_layout.nb_channels; ++c)
                std::fill_n(reinterpret_cast<float*>(audioFrame->data[c]) + n, frameSize - n, 0.0f);
            n = frameSize;
        }
        audioFrame->nb_samples = n;
        audioFrame->pts = audioSamplesSent;
        audioSamplesSent += n;
        MediaResult r = send(audio, audioStream, audioFrame);
        // Restored even when sending failed, because av_frame_make_writable sizes a new buffer by
        // nb_samples and the next read may need a full frame.
        audioFrame->nb_samples = frameSize;
        if (!r) return r;
    }
}

// Ends both streams and the file; every step runs even after an earlier one failed, and the
// first failure is the result.
MediaResult MediaWriter::State::close() {
    MediaResult result;
    auto keep = [&result](MediaResult r) {
        if (result && !r) result = std::move(r);
    };
    if (headerWritten) {
        keep(send(video, videoStream, nullptr));
        if (audio) {
            // The queued rest must go in before the null frame, as the encoder accepts no input
            // after that.
            keep(sendAudioFrames(true));
            keep(send(audio, audioStream, nullptr));
        }
        if (int e = av_write_trailer(format); e < 0)
            keep(avFailure("could not finish the file", e));
    }
    if (format->pb) {
        // Catches write errors that the I/O layer recorded while buffering. It has to be read
        // before the close, which frees the context and nulls the pointer.
        if (format->pb->error < 0) keep(avFailure("writing to the file failed", format->pb->error));
        if (int e = avio_closep(&format->pb); e < 0) keep(avFailure("could not close the file", e));
    }
    return result;
}

MediaWriter::MediaWriter() = default;

MediaWriter::~MediaWriter() {
    finish();
}

bool MediaWriter::isOpen() const {
    return state != nullptr;
}

// Needs no check of the encoder itself: state is set only after openVideo has succeeded.
int MediaWriter::width() const {
    return state ? state->video->width : 0;
}

int MediaWriter::height() const {
    return state ? state->video->height : 0;
}

MediaResult MediaWriter::open(const std::string& path, const MediaWriterSettings& settings) {
    // A failure to finish the previous file is only logged and does not stop the new one. The
    // previous file is finished even if the new path or settings are then rejected.
    if (MediaResult r = finish(); !r)
        std::fprintf(stderr, "the previous video file is incomplete: %s\n", r.message.c_str());
    quietLibraryLog();
    const char* muxer = muxerForPath(path);
    if (!muxer) return MediaResult::failure("the file name must end in .mov, .mp4 or .m4v");
    // Clearing the lowest bit rounds down to even: 641 becomes 640, and 1 becomes 0, which the
    // next check refuses along with negative sizes.
    const int width = settings.width & ~1, height = settings.height & ~1;
    if (width < 2 || height < 2 || !checked::imageBytes(width, height, 4, 1))
        return MediaResult::failure("unsupported video size " + std::to_string(settings.width) +
                                    " x " + std::to_string(settings.height));
    if (settings.frameDurationValue <= 0 || settings.frameDurationValue > INT_MAX ||
        settings.frameDurationTimescale <= 0)
        return MediaResult::failure("the frame duration must be positive");

    try {
        auto s = std::make_unique<State>();
        s->path = path;
        MediaResult r;
        if (avformat_alloc_output_context2(&s->format, nullptr, muxer, path.c_str()) < 0 ||
            !s->format)
            r = MediaResult::failure(std::string("no ") + muxer + " muxer available");
        if (r) {
            s->packet = av_packet_alloc();
            if (!s->packet) r = MediaResult::failure("out of memory");
        }
        if (r) r = s->openVideo(settings, width, height);
        if (r && settings.audio) r = s->openAudio(settings);
        if (r) r = s->openFile();
        if (!r) {
            const bool created = s->fileCreated;
            // Destroying the State closes the file handle before the file is removed.
            s.reset();
            if (created) std::remove(path.c_str());
            return r;
        }
        // Published only once every step has succeeded, so isOpen never reports a half-opened
        // file.
        state = std::move(s);
        return MediaResult::success();
    } catch (const std::bad_alloc&) {
        return MediaResult::failure("out of memory");
    }
}

// Checks everything before touching the encoder, so a rejected frame leaves the file and the last
// index unchanged and the caller can go on with a valid one.
MediaResult MediaWriter::writeVideoFrame(const MediaFrame& frame, std::int64_t frameIndex) {
    if (!state) return MediaResult::failure("no video file is open");
    if (frameIndex <= state->lastFrameIndex)
        return MediaResult::failure("video frames must be written in time order");
    const int bytesPerPixel = frame.format == MEDIA_PIXEL_YUY2 ? 2 : 4;
    if (!frame.data || frame.width <= 0 || frame.height <= 0 ||
        frame.stride < std::ptrdiff_t(frame.width) * bytesPerPixel ||
        (frame.format != MEDIA_PIXEL_RGBA8 && frame.format != MEDIA_PIXEL_BGRA8 &&
         frame.format != MEDIA_PIXEL_YUY2))
        return MediaResult::failure("not a valid video frame");
    try {
        State& s = *state;
        // The encoder may still refer to the previous picture's planes; writing into them without
        // this could change a frame that is waiting to be encoded.
        if (int e = av_frame_make_writable(s.videoFrame); e < 0)
            return avFailure("could not allocate a video frame", e);
        if (frame.format == MEDIA_PIXEL_YUY2) {
            s.fillFromYuy2(frame);
        } else if (MediaResult r = s.fillFromRgb(frame); !r) {
            return r;
        }
        s.videoFrame->pts = frameIndex;
        // Recorded before sending, so an index counts as used even if encoding fails, and a retry
        // needs a higher one.
        s.lastFrameIndex = frameIndex;
        return s.send(s.video, s.videoStream, s.videoFrame);
    } catch (const std::bad_alloc&) {
        return MediaResult::failure("out of memory");
    }
}

// Splits the interleaved samples into one float plane per channel, queues them and sends the
// frames that became full. Up to one sample short of an encoder frame stays queued between calls.
// Zero samples succeed, even with a null pointer.
MediaResult MediaWriter::writeAudio(const std::int16_t* interleaved, std::int64_t sampleFrames) {
    if (!state) return MediaResult::failure("no video file is open");
    if (!state->audio) return MediaResult::failure("the file was opened without audio");
    if (sampleFrames < 0 || (sampleFrames > 0 && !interleaved))
        return MediaResult::failure("not a valid audio buffer");
    try {
        State& s = *state;
        const int channels = s.audio->ch_layout.nb_channels;
        // In slices, so that one huge call neither overflows the FIFO's int count nor doubles
        // its memory in the converted copy.
        const std::int64_t slice = std::int64_t(s.audio->frame_size) * 64;
        for (std::int64_t done = 0; done < sampleFrames; done += slice) {
            const int n = int(std::min(slice, sampleFrames - done));
            const std::int16_t* in = interleaved + done * channels;
            // Eight entries are enough because openAudio rejects more channels.
            void* planePointers[8];
            for (int c = 0; c < channels; ++c) {
                std::vector<float>& plane = s.planes[std::size_t(c)];
                plane.resize(std::size_t(n));
                for (int i = 0; i < n; ++i)
                    plane[std::size_t(i)] = float(in[std::ptrdiff_t(i) * channels + c]) / 32768.0f;
                planePointers[c] = plane.data();
            }
            if (av_audio_fifo_write(s.audioFifo, planePointers, n) < n)
                return MediaResult::failure("out of memory");
            // Draining after each slice leaves less than one encoder frame queued, which keeps the
            // FIFO small however long the call is.
            if (MediaResult r = s.sendAudioFrames(false); !r) return r;
        }
        return MediaResult::success();
    } catch (const std::bad_alloc&) {
        return MediaResult::failure("out of memory");
    }
}

// The State is dropped even when close reports a failure, so the writer is ready for another open
// and a second finish simply succeeds.
MediaResult MediaWriter::finish() {
    if (!state) return MediaResult::success();
    MediaResult r = state->close();
    state.reset();
    return r;
}
