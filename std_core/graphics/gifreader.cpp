// The GIF decoder. Files come from anywhere, so every read of the block walk is bounds-checked,
// sizes are capped before anything is allocated and frames are clipped to the logical screen.
#include "std_core/graphics/gifreader.h"

#include "std_core/data/checked.h"
#include "std_core/graphics/intimage.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <vector>

namespace {

// Decodes a GIF held in memory in two passes over the same blocks. The first pass, countFrames,
// checks each descriptor it reaches against the size caps, finds the largest frame area and notes
// whether the previous picture must be kept, so buffers can be sized before decoding. The second,
// in gifDecodeFrames, gathers an image's sub-blocks, expands the LZW codes into palette indices
// and composes them onto a persistent canvas, which goes to the callback. GifReadState carries the
// canvas, buffers and tables from frame to frame, so frames must be processed in file order,
// starting at index 0.
constexpr std::uint8_t kImageIntroducer = 0x2C;
constexpr std::uint8_t kExtensionIntroducer = 0x21;
constexpr std::uint8_t kTrailer = 0x3B;
constexpr std::uint8_t kGraphicControlLabel = 0xF9;
// Codes grow to at most 12 bits, so 4096 entries cover every value a code read can yield.
constexpr int kLzwTableSize = 4096;
// Zero bytes after the gathered LZW data, so that code reads may load a whole word.
constexpr std::size_t kLzwPadding = 8;

// Little-endian, independent of the host byte order: the bytes 2C 01 give 300. Both bytes must be
// readable, which callers check first.
inline int readU16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}

// The remembered graphic control extension of the next image.
struct GraphicControl {
    bool present = false;
    // Bit 0 says that transparentIndex applies; bits 2 to 4 hold the disposal.
    int packed = 0;
    int delay = 0;
    int transparentIndex = 0;
};

// Image data gathered from its sub-blocks into one run.
struct LzwData {
    std::vector<std::uint8_t> bytes; // followed by kLzwPadding zero bytes
    std::size_t size = 0;
    std::size_t lastBlockStart = 0; // offset of the last non-empty sub-block
    bool cut = false;               // the file ended before the zero-length sub-block
};

// Each string is a backward link: the string of prefix[code] followed by suffix[code]. Length and
// first index are stored too, so a string can be written straight into place without walking it
// beforehand. Entries are not initialised; only those set since the last clear code may be
// followed.
struct LzwTables {
    std::uint16_t prefix[kLzwTableSize];
    std::uint16_t length[kLzwTableSize];
    std::uint8_t suffix[kLzwTableSize];
    std::uint8_t first[kLzwTableSize];
};

// Working state of one decode. The file bytes and the callback are borrowed and must outlive it.
// The index, LZW and table storage is reused by successive images, so its contents are valid only
// until the next image is decoded.
struct GifReadState {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::vector<std::uint32_t> canvas; // R, G, B, A bytes in memory order
    std::vector<std::uint32_t> saved;
    // Frame index plus one of the last saved picture, so that 0 can mean that nothing has been
    // saved yet.
    int lastSaved = 0;
    float seconds = 0.0f;
    const GifFrameCallback* callback = nullptr;

    int maxFrames = 0;      // stop after this many frames
    bool needSaved = false; // some frame restores the previous picture
    // Sized once for the largest frame; smaller frames use only the front.
    std::vector<std::uint8_t> indices;
    LzwData lzw;
    LzwTables tables;
};

// Skips sub-blocks from pos up to and past the zero-length one; false when the data ends first.
bool skipSubBlocks(const std::uint8_t* data, std::size_t size, std::size_t& pos) {
    while (pos < size) {
        const std::size_t n = data[pos];
        ++pos;
        if (n == 0) return true;
        // Compared by subtraction because pos + n could pass the end. A block that claims more
        // bytes than remain moves pos to the end, so callers' loops stop there.
        if (n > size - pos) {
            pos = size;
            return false;
        }
        pos += n;
    }
    return false;
}

// Walks the blocks twice: once to measure, so the buffer is resized before copying, and once to
// copy. A final block that is too short contributes the bytes it has, and cut stays true unless a
// zero-length block is found. Either way pos ends past what was consumed.
void gatherSubBlocks(const std::uint8_t* data, std::size_t size, std::size_t& pos, LzwData& out) {
    out.size = 0;
    out.lastBlockStart = 0;
    out.cut = true;
    std::size_t scan = pos;
    std::size_t total = 0;
    while (scan < size) {
        const std::size_t n = data[scan++];
        if (n == 0) {
            out.cut = false;
            break;
        }
        const std::size_t available = std::min(n, size - scan);
        total += available;
        scan += available;
    }
    out.bytes.resize(total + kLzwPadding);
    while (pos < size) {
        const std::size_t n = data[pos++];
        if (n == 0) break;
        const std::size_t available = std::min(n, size - pos);
        out.lastBlockStart = out.size;
        std::memcpy(out.bytes.data() + out.size, data + pos, available);
        out.size += available;
        pos += available;
    }
    // The buffer is reused, and resize does not clear bytes left from an earlier image, so the
    // padding has to be zeroed each time.
    std::memset(out.bytes.data() + out.size, 0, kLzwPadding);
}

// Writes the string of code into out[at .. at + length) as far as it lies below capacity.
inline void emitString(const LzwTables& t, int code, std::uint8_t* out, std::size_t at,
                       std::size_t capacity) {
    // The links run from the last index to the first, so the string is written backwards from its
    // known end.
    const std::size_t n = t.length[code];
    if (at + n <= capacity) {
        std::uint8_t* p = out + at + n;
        for (std::size_t i = 0; i < n; ++i) {
            *--p = t.suffix[code];
            code = t.prefix[code];
        }
        return;
    }
    // The string crosses capacity, so each write is tested, but the links of dropped positions
    // must still be followed to reach the earlier ones. With at 8, n 5 and capacity 10, only
    // out[8] and out[9] are written.
    for (std::size_t i = n; i-- > 0;) {
        if (at + i < capacity) out[at + i] = t.suffix[code];
        code = t.prefix[code];
    }
}

// One image's LZW data into out[0 .. capacity). Indices beyond capacity are dropped; positions
// the data does not reach are set to 0. False on a decode error; once capacity indices have been
// decoded, whatever follows no longer matters to the frame and is not read.
bool gifLzwDecode(int minimumCodeSize, const LzwData& data, LzwTables& t, std::uint8_t* out,
                  std::size_t capacity) {
    // The upper bound keeps each root index within a byte and the first code width at 9 bits or
    // less.
    if (minimumCodeSize < 2 || minimumCodeSize > 8) return false;
    const int clearCode = 1 << minimumCodeSize;
    const int endCode = clearCode + 1;
    for (int i = 0; i < clearCode; ++i) {
        t.prefix[i] = 0;
        t.length[i] = 1;
        t.suffix[i] = std::uint8_t(i);
        t.first[i] = std::uint8_t(i);
    }
    const std::uint64_t totalBits = std::uint64_t(data.size) * 8;
    const std::uint8_t* bytes = data.bytes.data();
    std::uint64_t bitPos = 0;
    std::size_t produced = 0;
    // Data that does not begin with a clear code starts in the cleared state all the same.
    int width = minimumCodeSize + 1;
    // The two codes after the roots are reserved for clear and end, so strings begin at clearCode
    // + 2; for a minimum code size of 2 that is 6.
    int nextFree = clearCode + 2;
    int previous = -1;
    bool ok = true;
    while (produced < capacity) {
        if (bitPos + std::uint64_t(width) > totalBits) {
            // Data that ends properly but without an end code is accepted, and the rest of the
            // frame becomes index 0. A file that broke off inside the image is an error.
            ok = !data.cut;
            break;
        }
        // Three bytes suffice: at most 7 bits of offset plus 12 bits of code make 19. Near the end
        // of the data the higher bytes come from the zero padding.
        const std::uint32_t word = std::uint32_t(bytes[bitPos >> 3]) |
                                   std::uint32_t(bytes[(bitPos >> 3) + 1]) << 8 |
                                   std::uint32_t(bytes[(bitPos >> 3) + 2]) << 16;
        const int code = int((word >> (bitPos & 7)) & ((1u << width) - 1));
        bitPos += std::uint64_t(width);
        if (code == clearCode) {
            width = minimumCodeSize + 1;
            nextFree = clearCode + 2;
            previous = -1;
            continue;
        }
        if (code == endCode) {
            // The end code must sit in the last sub-block, followed by the terminator.
            ok = !data.cut && (bitPos - 1) / 8 >= data.lastBlockStart;
            break;
        }
        if (previous < 0) {
            // After a clear only the root codes exist, so the first code must be a plain index. It
            // defines no new string, because there is no previous one to extend.
            if (code >= clearCode) {
                ok = false;
                break;
            }
            out[produced++] = std::uint8_t(code);
            previous = code;
            continue;
        }
        int firstIndex;
        if (code < nextFree) {
            emitString(t, code, out, produced, capacity);
            produced += t.length[code];
            firstIndex = t.first[code];
        } else if (code == nextFree && nextFree < kLzwTableSize) {
            // The code names the entry that is about to be defined, which can only be the previous
            // string plus its own first index. If the previous string is 7, 8, this writes 7, 8,
            // 7.
            emitString(t, previous, out, produced, capacity);
            produced += t.length[previous];
            firstIndex = t.first[previous];
            if (produced < capacity) out[produced] = std::uint8_t(firstIndex);
            ++produced;
        } else {
            ok = false;
            break;
        }
        // Each later code defines the previous string extended by the current string's first
        // index. Once the table is full, decoding goes on with the existing entries until a clear
        // code.
        if (nextFree < kLzwTableSize) {
            t.prefix[nextFree] = std::uint16_t(previous);
            t.suffix[nextFree] = std::uint8_t(firstIndex);
            t.first[nextFree] = t.first[previous];
            t.length[nextFree] = std::uint16_t(t.length[previous] + 1);
            ++nextFree;
            // The width grows as soon as the next free code no longer fits. With a minimum code
            // size of 2, codes start at 3 bits; defining 6 and 7 brings nextFree to 8, so the next
            // code is read with 4 bits. At 12 bits it stays put.
            if (nextFree == (1 << width) && width < 12) ++width;
        }
        previous = code;
    }
    if (produced >= capacity) return true;
    if (!ok) return false;
    std::memset(out + produced, 0, capacity - produced);
    return true;
}

// Clips the rectangle to the screen before writing, since a frame may lie partly or wholly outside
// it. An empty intersection changes nothing.
void fillRect(GifReadState& st, const GifFrameInfo& info, int x, int y, int w, int h,
              std::uint32_t color) {
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int x1 = std::min(x + w, info.screenWidth);
    const int y1 = std::min(y + h, info.screenHeight);
    if (x0 >= x1 || y0 >= y1) return;
    for (int row = y0; row < y1; ++row) {
        std::uint32_t* p = st.canvas.data() + std::size_t(row) * std::size_t(info.screenWidth);
        std::fill(p + x0, p + x1, color);
    }
}

// Goes through memory rather than shifts, so the bytes lie in R, G, B, A order on any host, as the
// callback expects.
inline std::uint32_t opaqueColor(const std::uint8_t* rgb) {
    const std::uint8_t rgba[4] = {rgb[0], rgb[1], rgb[2], 255};
    std::uint32_t v;
    std::memcpy(&v, rgba, 4);
    return v;
}

// Draws the frame over what earlier frames left, delivers the picture, and only then applies this
// frame's disposal to prepare the canvas for the next one.
void gifComposeFrame(GifReadState& st, const GifFrameInfo& info) {
    st.seconds += float(info.delay) * 0.01f;
    const std::size_t screenPixels = std::size_t(info.screenWidth) * info.screenHeight;
    if (info.frameIndex == 0) {
        // The canvas starts fully transparent. Later frames do not reset it, which is how
        // unchanged areas persist.
        st.canvas.assign(screenPixels, 0);
        if (st.needSaved) st.saved.assign(screenPixels, 0);
        st.lastSaved = 0;
    }

    // Indices at or above the palette size draw nothing, like the transparent index.
    std::uint32_t colors[256];
    bool draws[256];
    for (int i = 0; i < 256; ++i) {
        draws[i] = i < info.paletteSize && i != info.transparentIndex;
        colors[i] = draws[i] ? opaqueColor(info.palette + 3 * i) : 0;
    }
    const int fw = info.frameWidth;
    const int x0 = std::max(info.frameX, 0);
    const int x1 = std::min(info.frameX + fw, info.screenWidth);
    // Separates the row's place in the stream from its place in the frame, which differ when
    // interlaced. Rows off the screen return early without upsetting later ones, because the
    // caller counts stream rows.
    auto drawRow = [&](int streamRow, int row) {
        const int y = info.frameY + row;
        if (y < 0 || y >= info.screenHeight || x0 >= x1) return;
        const std::uint8_t* src = info.indices + std::size_t(streamRow) * std::size_t(fw);
        std::uint32_t* dst = st.canvas.data() + std::size_t(y) * std::size_t(info.screenWidth);
        for (int x = x0; x < x1; ++x) {
            const int index = src[x - info.frameX];
            if (draws[index]) dst[x] = colors[index];
        }
    };
    if (info.interlaced) {
        // Each pass fills rows between those already drawn. For a frame of 5 rows, stream rows 0
        // to 4 land on rows 0, 4, 2, 1, 3.
        static const int starts[4] = {0, 4, 2, 1};
        static const int steps[4] = {8, 8, 4, 2};
        int streamRow = 0;
        for (int pass = 0; pass < 4; ++pass)
            for (int row = starts[pass]; row < info.frameHeight; row += steps[pass])
                drawRow(streamRow++, row);
    } else {
        for (int row = 0; row < info.frameHeight; ++row) drawRow(row, row);
    }

    // The callback gets the canvas itself, not a copy, so anything it writes there carries over
    // into later frames.
    if (st.callback && *st.callback)
        (*st.callback)(reinterpret_cast<unsigned char*>(st.canvas.data()), info.screenWidth,
                       info.screenHeight);

    // Cleared areas become an opaque palette colour only if this frame has no transparent index
    // and the background index fits its palette; otherwise they become fully transparent.
    std::uint32_t background = 0;
    if (info.transparentIndex < 0 && info.backgroundIndex >= 0 &&
        info.backgroundIndex < info.paletteSize)
        background = opaqueColor(info.palette + 3 * info.backgroundIndex);
    if (info.disposal == 3) {
        // With no earlier picture to return to, as when the first frame asks for a restore, the
        // whole screen is cleared instead.
        if (st.lastSaved == 0 || st.saved.size() != screenPixels) {
            fillRect(st, info, 0, 0, info.screenWidth, info.screenHeight, background);
        } else {
            // Copied rather than swapped, because several restoring frames in a row all return to
            // this same picture.
            st.canvas = st.saved;
        }
        return;
    }
    if (info.disposal == 2)
        fillRect(st, info, info.frameX, info.frameY, info.frameWidth, info.frameHeight, background);
    // Saved after the disposal, so that a later restore brings back the picture as it stood
    // before the restoring frame was drawn.
    if (st.needSaved) {
        st.saved = st.canvas;
        st.lastSaved = info.frameIndex + 1;
    }
}

// Disposal 3 needs the saved picture; the first pass looks for it so that files without it
// never pay for the copies.
bool isRestorePrevious(int packed) {
    return ((packed >> 2) & 7) == 3;
}

// Taken from the file header. The palette points into the file bytes, and is null when the file
// has no global one.
struct Screen {
    int width = 0;
    int height = 0;
    int backgroundIndex = 0;
    const std::uint8_t* globalPalette = nullptr;
    int globalPaletteSize = 0;
    std::size_t blocksStart = 0;
};

struct Descriptor {
    int x = 0, y = 0, width = 0, height = 0, packed = 0;
    const std::uint8_t* palette = nullptr;
    int paletteSize = 0;
};

// STOP ends the walk but keeps the frames found so far; REFUSE, in the first pass, rejects the
// whole file.
enum class Step { NEXT, STOP, REFUSE };

// Reads an image descriptor and its palette at pos (on the introducer) and leaves pos on the
// minimum code size byte.
Step readDescriptor(const GifReadState& st, const Screen& screen, std::size_t& pos, Descriptor& d) {
    // Needs pos <= size, or the unsigned subtraction would wrap. The ten bytes are the introducer
    // and the nine descriptor bytes.
    if (st.size - pos < 10) return Step::STOP;
    const std::uint8_t* p = st.data + pos + 1;
    d.x = readU16(p);
    d.y = readU16(p + 2);
    d.width = readU16(p + 4);
    d.height = readU16(p + 6);
    d.packed = p[8];
    pos += 10;
    // A frame with no width or height skips the cap check and is not refused; it simply holds no
    // pixels.
    if (d.width > 0 && d.height > 0 &&
        !checked::pixelCount(d.width, d.height, kGifMaxSide, kGifMaxPixels))
        return Step::REFUSE;
    if (d.packed & 0x80) {
        // The low three bits give 2 to 256 entries: a packed byte of 0x87 means 256 colours, or
        // 768 bytes.
        d.paletteSize = 2 << (d.packed & 7);
        const std::size_t bytes = std::size_t(d.paletteSize) * 3;
        if (st.size - pos < bytes) return Step::STOP;
        d.palette = st.data + pos;
        pos += bytes;
    } else {
        d.palette = screen.globalPalette;
        d.paletteSize = screen.globalPaletteSize;
    }
    // On NEXT, callers may rely on a palette being set and on the minimum code size byte being
    // readable.
    if (!d.palette || pos >= st.size) return Step::STOP;
    return Step::NEXT;
}

// Reads an extension's introducer and label at pos, remembering a graphic control extension,
// and skips its sub-blocks. False when the data ends first.
bool readExtension(const GifReadState& st, std::size_t& pos, GraphicControl& control) {
    // Both passes send any introducer other than an image or the trailer here, so unknown blocks
    // are skipped as if they were extensions.
    if (st.size - pos < 2) {
        pos = st.size;
        return false;
    }
    const bool isControl =
        st.data[pos] == kExtensionIntroducer && st.data[pos + 1] == kGraphicControlLabel;
    pos += 2;
    // The fields are read without moving pos, so skipSubBlocks still begins at the length byte and
    // passes over the block as a whole.
    if (isControl && pos < st.size && st.data[pos] >= 4 && st.size - pos >= 5) {
        const std::uint8_t* p = st.data + pos + 1;
        control.present = true;
        control.packed = p[0];
        control.delay = readU16(p + 1);
        control.transparentIndex = p[3];
    }
    return skipSubBlocks(st.data, st.size, pos);
}

bool readScreen(const GifReadState& st, Screen& screen) {
    // The header and screen descriptor take 13 bytes, and at least one byte of blocks must follow.
    if (st.size < 14) return false;
    const std::uint8_t* d = st.data;
    if (d[0] != 'G' || d[1] != 'I' || d[2] != 'F' || d[3] != '8' || (d[4] != '7' && d[4] != '9') ||
        d[5] != 'a')
        return false;
    screen.width = readU16(d + 6);
    screen.height = readU16(d + 8);
    if (!checked::pixelCount(screen.width, screen.height, kGifMaxSide, kGifMaxPixels)) return false;
    const int packed = d[10];
    screen.backgroundIndex = d[11];
    std::size_t pos = 13;
    if (packed & 0x80) {
        screen.globalPaletteSize = 2 << (packed & 7);
        const std::size_t bytes = std::size_t(screen.globalPaletteSize) * 3;
        // A cut global palette refuses the file, whereas a cut local palette only ends the walk.
        if (st.size - pos < bytes) return false;
        screen.globalPalette = d + pos;
        pos += bytes;
    }
    screen.blocksStart = pos;
    return true;
}

// The first pass: counts the images, finds the largest frame and whether any frame restores
// the previous picture. False when a frame exceeds the caps.
bool countFrames(GifReadState& st, const Screen& screen, int& frameCount, std::size_t& maxArea) {
    std::size_t pos = screen.blocksStart;
    int count = 0;
    bool trailer = false;
    maxArea = 0;
    while (pos < st.size) {
        const std::uint8_t introducer = st.data[pos];
        if (introducer == kTrailer) {
            trailer = true;
            break;
        }
        if (introducer == kImageIntroducer) {
            Descriptor d;
            const Step step = readDescriptor(st, screen, pos, d);
            if (step == Step::REFUSE) return false;
            if (step == Step::STOP) break;
            // Counted and measured before its data is skipped, because an image whose data breaks
            // off can still decode if enough of it is there.
            ++count;
            maxArea = std::max(maxArea, std::size_t(d.width) * std::size_t(d.height));
            ++pos;
            if (!skipSubBlocks(st.data, st.size, pos)) break;
            continue;
        }
        GraphicControl control;
        const bool complete = readExtension(st, pos, control);
        if (control.present && isRestorePrevious(control.packed)) st.needSaved = true;
        if (!complete) break;
    }
    // The sign tells the composer's input whether a trailer was reached: 3 images without one give
    // -3.
    frameCount = trailer ? count : -count;
    return true;
}

int gifDecodeFrames(GifReadState& st) {
    Screen screen;
    if (!readScreen(st, screen)) return 0;
    int frameCount = 0;
    std::size_t maxArea = 0;
    if (!countFrames(st, screen, frameCount, maxArea)) return 0;
    if (maxArea == 0) return 0;
    // The second pass reads the same descriptors in the same order, so no frame it decodes can
    // exceed this buffer.
    st.indices.resize(maxArea);

    // Lives outside the loop because the control block precedes its image and other extensions may
    // come between them. A later control block replaces an earlier one.
    GraphicControl control;
    int frames = 0;
    std::size_t pos = screen.blocksStart;
    while (pos < st.size && frames < st.maxFrames) {
        const std::uint8_t introducer = st.data[pos];
        if (introducer == kTrailer) break;
        if (introducer != kImageIntroducer) {
            if (!readExtension(st, pos, control)) break;
            continue;
        }
        Descriptor d;
        if (readDescriptor(st, screen, pos, d) != Step::NEXT) break;
        const int minimumCodeSize = st.data[pos++];
        gatherSubBlocks(st.data, st.size, pos, st.lzw);
        const std::size_t area = std::size_t(d.width) * std::size_t(d.height);
        // A broken image ends decoding without being delivered; the frames before it stand.
        if (!gifLzwDecode(minimumCodeSize, st.lzw, st.tables, st.indices.data(), area)) break;

        GifFrameInfo info;
        info.screenWidth = screen.width;
        info.screenHeight = screen.height;
        info.paletteSize = d.paletteSize;
        info.backgroundIndex = screen.backgroundIndex;
        info.interlaced = (d.packed & 0x40) ? 1 : 0;
        info.frameWidth = d.width;
        info.frameHeight = d.height;
        info.frameX = d.x;
        info.frameY = d.y;
        info.frameIndex = frames;
        info.frameCount = frameCount;
        info.indices = st.indices.data();
        info.palette = d.palette;
        // Without a control block the defaults of GifFrameInfo hold: no transparent index,
        // disposal 0 and no delay.
        if (control.present) {
            info.transparentIndex = (control.packed & 1) ? control.transparentIndex : -1;
            info.disposal = (control.packed & 0x10) ? 0 : (control.packed >> 2) & 3;
            info.delay = control.delay;
        }
        // A control block applies to one image only, so it is cleared before the next.
        control = GraphicControl();
        gifComposeFrame(st, info);
        ++frames;
    }
    return frames;
}

int decode(const std::uint8_t* data, std::size_t size, const GifFrameCallback* callback,
           float* seconds, int maxFrames) {
    // Kept on the heap because the LZW tables alone take 24,576 bytes.
    auto st = std::make_unique<GifReadState>();
    st->data = data;
    st->size = size;
    st->callback = callback;
    st->maxFrames = maxFrames;
    int frames = 0;
    try {
        frames = gifDecodeFrames(*st);
    } catch (const std::bad_alloc&) {
        // Frames delivered before the failed allocation stand, with their delays.
    }
    if (seconds) *seconds = st->seconds;
    return frames;
}

// Opened at the end so that the position gives the size. Empty files, files above the image byte
// cap and short reads all return false; bytes may have been resized by then.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff end = in.tellg();
    if (end <= 0 || std::uint64_t(end) > checked::kMaxImageBytes) return false;
    try {
        bytes.resize(std::size_t(end));
    } catch (const std::bad_alloc&) {
        return false;
    }
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), end);
    return in.gcount() == end;
}

// Builds the picture in a local image and moves it out only on success, so the caller's image
// stays untouched otherwise. The first pass still covers the blocks of later frames, so an
// oversized one makes this fail too.
bool firstFrame(const std::uint8_t* data, std::size_t size, IntImage& image) {
    IntImage frame;
    bool ok = false;
    const GifFrameCallback keep = [&](unsigned char* rgba, int width, int height) {
        if (!frame.create(width, height, IntImage::INT_IMG_RGBA, IntImage::INT_IMG_8)) return;
        // Copies in one go, which relies on the new image holding exactly width x height x 4 bytes
        // without row padding, like the canvas.
        std::memcpy(frame.getData8(), rgba, frame.getByteCount());
        ok = true;
    };
    decode(data, size, &keep, nullptr, 1);
    if (!ok) return false;
    image = std::move(frame);
    return true;
}

} // namespace

bool loadGifFromMemory(const std::uint8_t* data, std::size_t size, const GifFrameCallback& callback,
                       float* seconds) {
    if (!data || size == 0) return false;
    // The limit of 1 << 30 frames stands for no limit in practice.
    return decode(data, size, &callback, seconds, 1 << 30) > 0;
}

bool loadGif(const std::string& path, const GifFrameCallback& callback, float* seconds) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return false;
    return loadGifFromMemory(bytes.data(), bytes.size(), callback, seconds);
}

bool loadGifFirstFrameFromMemory(const std::uint8_t* data, std::size_t size, IntImage& image) {
    if (!data || size == 0) return false;
    return firstFrame(data, size, image);
}

bool loadGifFirstFrame(const std::string& path, IntImage& image) {
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(path, bytes)) return false;
    // Calls firstFrame directly, since a successful read guarantees at least one byte.
    return firstFrame(bytes.data(), bytes.size(), image);
}
