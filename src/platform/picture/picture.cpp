/*
 * Turns the bytes of a PNG, JPEG, BMP or GIF file into a Picture and scales pictures.
 * decodePicture picks a decoder by the leading bytes, and loadNewPicture feeds it the content of a
 * file. The decoders agree on one pixel layout: rows from the top down, one 32-bit value per pixel
 * with alpha in the top byte and colours already multiplied by it. That is cairo's ARGB32, so
 * scalePicture can hand the pixels to cairo as they are and fetch the result through fromSurface,
 * which also serves PNG. Input that a decoder refuses gives nullopt.
 */
#include "platform/picture/picture.hpp"

#include <cairo.h>
#include <jpeglib.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>

namespace wcv::platform {
namespace {

// Each part must be within 0 to 255, since nothing is masked and a larger value would spill into
// the part above it. argb(255, 1, 2, 3) is 0xFF010203.
constexpr std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Pictures beyond this many pixels are refused rather than allocated.
constexpr std::int64_t kMaxPixels = 100'000'000;

// The product is taken in 64 bits: two sides of up to 2^31 give at most 2^62, so it cannot
// overflow before the comparison.
bool sizeOk(std::int64_t w, std::int64_t h) { return w > 0 && h > 0 && w * h <= kMaxPixels; }

std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by 24
// would not fit. Both readers leave the bounds check to the caller.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

// ---- PNG (through cairo) ---------------------------------------------------

struct MemReader {
    const unsigned char* data;
    std::size_t size;
    // Never beyond `size`, so the subtraction in readMem cannot wrap around.
    std::size_t pos;
};

// Hands cairo exactly `length` bytes or an error, so a truncated PNG fails to decode instead of
// yielding part of a picture.
cairo_status_t readMem(void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<MemReader*>(closure);
    if (r->size - r->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data + r->pos, length);
    r->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// Copies an image surface into a Picture and destroys the surface on success and refusal alike, so
// callers must not use it afterwards. An error surface, a size outside the limit or another pixel
// format gives nullopt.
std::optional<Picture> fromSurface(cairo_surface_t* s) {
    std::optional<Picture> result;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        const cairo_format_t f = cairo_image_surface_get_format(s);
        if (sizeOk(w, h) && (f == CAIRO_FORMAT_ARGB32 || f == CAIRO_FORMAT_RGB24)) {
            Picture p;
            p.width = w;
            p.height = h;
            p.pixels.resize(static_cast<std::size_t>(w) * h);
            const int stride = cairo_image_surface_get_stride(s);
            const unsigned char* data = cairo_image_surface_get_data(s);
            for (int y = 0; y < h; ++y) {
                // The stride counts bytes and may exceed w * 4, so each row is found from it and
                // not from the width.
                const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
                // RGB24 leaves the top byte undefined, so it is set to opaque; ARGB32 is taken
                // over unchanged.
                for (int x = 0; x < w; ++x)
                    p.pixels[static_cast<std::size_t>(y) * w + x] = f == CAIRO_FORMAT_RGB24 ? (row[x] | 0xFF000000u) : row[x];
            }
            result = std::move(p);
        }
    }
    cairo_surface_destroy(s);
    return result;
}

std::optional<Picture> decodePng(std::string_view bytes) {
    MemReader r{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), 0};
    return fromSurface(cairo_image_surface_create_from_png_stream(&readMem, &r));
}

// ---- JPEG (libjpeg) --------------------------------------------------------

struct JpegError {
    // Must stay the first member: libjpeg hands back a pointer to `mgr`, and jpegErrorExit casts
    // it to the whole JpegError to reach `jump`.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that its error exit does not return, and its default one ends the process. This
// one jumps to the point that underJpegGuard set.
void jpegErrorExit(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1); }
void jpegSilence(j_common_ptr, int) {}

// Runs `work` with libjpeg's error exit jumping back here: false when libjpeg
// gave up. The jump only leaves frames that hold no objects of their own;
// whatever needs cleaning up lives in the caller.
template <class Work>
bool underJpegGuard(JpegError& err, Work&& work) {
    // setjmp sits in the function that calls `work`, because the jump target is valid only while
    // this frame is alive.
    if (setjmp(err.jump)) return false;
    work();
    return true;
}

// Decodes one row at a time into `row` and converts it into the Picture. The picture, the row
// buffer and the libjpeg state live out here, beyond the reach of the jump, so they are released
// normally after an error.
std::optional<Picture> decodeJpeg(std::string_view bytes) {
    Picture p;
    std::vector<unsigned char> row;
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = &jpegErrorExit;
    err.mgr.emit_message = &jpegSilence;
    jpeg_create_decompress(&cinfo);
    // Tells a refused size or format, where the lambda just returns and the guard still reports
    // success, from a finished decode.
    bool sized = false;
    const bool ok = underJpegGuard(err, [&] {
        jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                     static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
        // libjpeg turns YCCK into CMYK but not CMYK into RGB, so those pictures are asked for as
        // CMYK and converted below. The others arrive as blue, green, red, alpha; both forms have
        // four bytes per pixel.
        cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
        jpeg_start_decompress(&cinfo);
        if (!sizeOk(cinfo.output_width, cinfo.output_height) || cinfo.output_components != 4) return;
        sized = true;
        p.width = static_cast<int>(cinfo.output_width);
        p.height = static_cast<int>(cinfo.output_height);
        p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
        row.resize(static_cast<std::size_t>(p.width) * 4);
        while (cinfo.output_scanline < cinfo.output_height) {
            // Taken before the read, because jpeg_read_scanlines advances output_scanline.
            const std::size_t y = cinfo.output_scanline;
            unsigned char* rowPtr = row.data();
            jpeg_read_scanlines(&cinfo, &rowPtr, 1);
            for (int x = 0; x < p.width; ++x) {
                const unsigned char* px = row.data() + 4 * x;
                std::uint32_t value;
                if (cmyk) {
                    // Adobe writes CMYK inverted: each byte is 255 - ink.
                    const unsigned k = px[3];
                    // With inverted bytes a colour is the product of its own byte and the black
                    // byte. Bytes 200, 100, 50 with k = 128 give red 100, green 50 and blue 25.
                    value = argb(255, px[0] * k / 255, px[1] * k / 255, px[2] * k / 255);
                } else {
                    value = argb(255, px[2], px[1], px[0]);
                }
                p.pixels[y * p.width + x] = value;
            }
        }
        jpeg_finish_decompress(&cinfo);
    });
    // Runs after success, refusal and error alike, as libjpeg's own memory is released only here.
    jpeg_destroy_decompress(&cinfo);
    if (!ok || !sized) return std::nullopt;
    return p;
}

// ---- BMP -------------------------------------------------------------------

int lowBit(std::uint32_t mask) {
    // Counts the zero bits below the lowest set bit: 0xFF00 gives 8. An empty mask gives 0, as the
    // loop also stops at zero.
    int n = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++n;
    }
    return n;
}

// Cuts one channel out of a pixel and stretches it to 0 to 255. With mask 0x03E0 the shift is 5
// and the maximum 31, so the pixel 0x0200 holds 16 and gives 16 * 255 / 31 = 131. A missing mask
// gives 0.
std::uint32_t maskedChannel(std::uint32_t v, std::uint32_t mask) {
    if (!mask) return 0;
    const int shift = lowBit(mask);
    const std::uint32_t max = mask >> shift;
    return ((v & mask) >> shift) * 255 / max;
}

// Reads the header, the channel masks or palette, and then the rows. Sizes and offsets from the
// file are checked against its length before the pixel loop, which itself has no bounds checks.
std::optional<Picture> decodeBmp(std::string_view bytes) {
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n < 26) return std::nullopt;
    const std::uint32_t dataOffset = le32(d + 10);
    const std::uint32_t headerSize = le32(d + 14);
    // The 14-byte file header and the whole info header must be present, as the fields below are
    // read without further checks.
    if (headerSize < 12 || 14 + static_cast<std::size_t>(headerSize) > n) return std::nullopt;
    std::int64_t w, h;
    unsigned bits, compression = 0, colours = 0;
    std::size_t paletteEntry = 4;
    if (headerSize == 12) { // OS/2 core header
        w = le16(d + 18);
        h = static_cast<std::int16_t>(le16(d + 20));
        bits = le16(d + 24);
        paletteEntry = 3;
    } else {
        // The fields read next reach up to byte 50 of the file, so a header between the two known
        // sizes is refused.
        if (headerSize < 40) return std::nullopt;
        w = static_cast<std::int32_t>(le32(d + 18));
        h = static_cast<std::int32_t>(le32(d + 22));
        bits = le16(d + 28);
        compression = le32(d + 30);
        colours = le32(d + 46);
    }
    // A negative height means that the rows are stored from the top down; the usual order starts
    // at the bottom.
    const bool topDown = h < 0;
    if (topDown) h = -h;
    if (!sizeOk(w, h)) return std::nullopt;
    std::uint32_t rMask = 0, gMask = 0, bMask = 0, aMask = 0;
    if (compression == 3 || compression == 6) { // bit fields
        // A longer header holds the masks itself, at byte 54; after a 40-byte header they follow
        // directly, which is the same place.
        const std::size_t at = headerSize >= 52 ? 14 + 40 : 14 + headerSize;
        if (at + 12 > n) return std::nullopt;
        rMask = le32(d + at);
        gMask = le32(d + at + 4);
        bMask = le32(d + at + 8);
        if (compression == 6 || headerSize >= 56) aMask = (at + 16 <= n) ? le32(d + at + 12) : 0;
    } else if (compression != 0) {
        return std::nullopt; // run-length and embedded formats are not read
    } else if (bits == 16) {
        rMask = 0x7C00, gMask = 0x03E0, bMask = 0x001F;
    } else if (bits == 32) {
        rMask = 0x00FF0000, gMask = 0x0000FF00, bMask = 0x000000FF;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return std::nullopt;

    std::vector<std::uint32_t> palette;
    if (bits <= 8) {
        std::size_t count = colours ? colours : (1u << bits);
        if (count > 256) return std::nullopt;
        // The colours start after the header, and after the three masks when those stand between
        // the two.
        std::size_t at = 14 + headerSize + ((compression == 3 && headerSize == 40) ? 12 : 0);
        for (std::size_t i = 0; i < count; ++i, at += paletteEntry) {
            if (at + 3 > n) return std::nullopt;
            palette.push_back(argb(255, d[at + 2], d[at + 1], d[at]));
        }
        // Padded with opaque black to 256 entries, so an index beyond the file's own colours still
        // lands inside the table.
        palette.resize(256, argb(255, 0, 0, 0));
    }
    // Rows are padded to whole groups of four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31)
    // / 32 = 4 groups, 16 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
    // Divides the bytes left by the stride instead of multiplying by the height, so the test
    // cannot overflow. A file that is short of even one row is refused.
    if (dataOffset > n || (n - dataOffset) / stride < static_cast<std::size_t>(h)) return std::nullopt;

    Picture p;
    p.width = static_cast<int>(w);
    p.height = static_cast<int>(h);
    p.pixels.resize(static_cast<std::size_t>(w) * h);
    bool anyAlpha = false;
    for (std::int64_t row = 0; row < h; ++row) {
        const unsigned char* src = d + dataOffset + stride * static_cast<std::size_t>(row);
        // In a bottom-up picture 3 rows high, the first stored row goes to y = 2.
        const std::int64_t y = topDown ? row : h - 1 - row;
        std::uint32_t* dst = p.pixels.data() + y * w;
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint32_t v;
            switch (bits) {
            // The leftmost pixel is in the highest bit; with 4 bits per pixel it is in the upper
            // half, so the byte 0x3A gives 3 and then 10.
            case 1: v = palette[(src[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: v = palette[(src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
            case 8: v = palette[src[x]]; break;
            case 24: v = argb(255, src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
            default: {
                const std::uint32_t raw = bits == 16 ? le16(src + 2 * x) : le32(src + 4 * x);
                const std::uint32_t a = aMask ? maskedChannel(raw, aMask) : 255;
                if (aMask && a != 255) anyAlpha = true;
                v = argb(a, maskedChannel(raw, rMask), maskedChannel(raw, gMask), maskedChannel(raw, bMask));
            }
            }
            dst[x] = v;
        }
    }
    // A fully transparent alpha channel is an unused one: show the colours.
    if (aMask && anyAlpha) {
        bool allZero = true;
        for (auto v : p.pixels) allZero = allZero && (v >> 24) == 0;
        for (auto& v : p.pixels) {
            if (allZero) {
                v |= 0xFF000000u;
            } else {
                // BMP stores plain colours, while the Picture wants them multiplied by alpha: a
                // red of 200 at alpha 128 becomes 200 * 128 / 255 = 100.
                const std::uint32_t a = v >> 24;
                v = argb(a, ((v >> 16) & 0xFF) * a / 255, ((v >> 8) & 0xFF) * a / 255, (v & 0xFF) * a / 255);
            }
        }
    }
    return p;
}

// ---- GIF (first frame) -----------------------------------------------------

std::optional<Picture> decodeGif(std::string_view bytes) {
    const auto* d = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    if (n < 13) return std::nullopt;
    const int sw = static_cast<int>(le16(d + 6)), sh = static_cast<int>(le16(d + 8));
    if (!sizeOk(sw, sh)) return std::nullopt;
    std::size_t pos = 13;
    std::vector<std::uint32_t> global;
    // Reads `size` colours of three bytes and steps past them; when they do not fit in the file,
    // `pos` stays where it was.
    auto readTable = [&](int size, std::vector<std::uint32_t>& table) {
        if (pos + 3 * static_cast<std::size_t>(size) > n) return false;
        table.clear();
        for (int i = 0; i < size; ++i, pos += 3) table.push_back(argb(255, d[pos], d[pos + 1], d[pos + 2]));
        return true;
    };
    // The low three bits give the table size: 0 means 2 colours and 7 means 256.
    if ((d[10] & 0x80) && !readTable(2 << (d[10] & 7), global)) return std::nullopt;
    // -1 matches no colour index, so without a transparent colour every index is drawn.
    int transparent = -1;
    while (pos < n) {
        const unsigned char block = d[pos++];
        if (block == 0x21) { // extension
            if (pos >= n) return std::nullopt;
            const unsigned char label = d[pos++];
            while (pos < n && d[pos] != 0) {
                const std::size_t len = d[pos];
                // `pos` is at the length byte, so the flags are one byte on and the transparent
                // index four. The value is kept for the image that follows.
                if (label == 0xF9 && len >= 4 && pos + 4 < n && (d[pos + 1] & 1)) transparent = d[pos + 4];
                pos += len + 1;
            }
            ++pos;
        } else if (block == 0x2C) { // image
            if (pos + 9 > n) return std::nullopt;
            const int left = static_cast<int>(le16(d + pos)), top = static_cast<int>(le16(d + pos + 2));
            const int w = static_cast<int>(le16(d + pos + 4)), h = static_cast<int>(le16(d + pos + 6));
            const unsigned char flags = d[pos + 8];
            pos += 9;
            std::vector<std::uint32_t> local;
            if ((flags & 0x80) && !readTable(2 << (flags & 7), local)) return std::nullopt;
            const auto& table = (flags & 0x80) ? local : global;
            if (table.empty() || pos >= n) return std::nullopt;
            const int minCode = d[pos++];
            // At 11 the first codes already take 12 bits, the widest that the 4096-entry tables
            // below can hold.
            if (minCode < 2 || minCode > 11) return std::nullopt;
            std::string data; // the sub-blocks joined
            while (pos < n && d[pos] != 0) {
                const std::size_t len = d[pos];
                if (pos + 1 + len > n) return std::nullopt;
                data.append(reinterpret_cast<const char*>(d + pos + 1), len);
                pos += len + 1;
            }
            // LZW.
            std::vector<std::uint8_t> indices;
            const std::size_t want = static_cast<std::size_t>(w) * h;
            indices.reserve(want);
            const int clear = 1 << minCode, end = clear + 1;
            std::vector<std::uint16_t> prefix(4096);
            std::vector<std::uint8_t> suffix(4096), stack;
            // With minCode 2, clear is 4, end is 5, the first free entry is 6 and codes start at 3
            // bits. An `old` of -1 means that no code has come since the last clear.
            int codeSize = minCode + 1, next = end + 1, old = -1;
            std::uint8_t first = 0;
            std::uint32_t acc = 0;
            int accBits = 0;
            for (unsigned char c : data) {
                acc |= std::uint32_t(c) << accBits;
                accBits += 8;
                while (accBits >= codeSize && indices.size() < want) {
                    int code = static_cast<int>(acc & ((1u << codeSize) - 1));
                    acc >>= codeSize;
                    accBits -= codeSize;
                    if (code == clear) {
                        codeSize = minCode + 1;
                        next = end + 1;
                        old = -1;
                        continue;
                    }
                    if (code == end) break;
                    if (old < 0) {
                        // The first code after a clear has no predecessor to build on, so it must
                        // be a plain colour index.
                        if (code >= clear) return std::nullopt;
                        indices.push_back(static_cast<std::uint8_t>(code));
                        old = code;
                        first = static_cast<std::uint8_t>(code);
                        continue;
                    }
                    int in = code;
                    stack.clear();
                    // A code equal to `next` names the entry that is about to be made: the
                    // previous string plus its own first index. With minCode 2, the codes 4, 1, 6
                    // give 1 and then 1, 1. Anything higher cannot occur in valid data.
                    if (code >= next) {
                        if (code > next) return std::nullopt;
                        stack.push_back(first);
                        code = old;
                    }
                    // Each entry leads to a shorter string through `prefix`, so the indices come
                    // out last to first and the stack is read in reverse.
                    while (code >= clear) {
                        stack.push_back(suffix[code]);
                        code = prefix[code];
                    }
                    first = static_cast<std::uint8_t>(code);
                    stack.push_back(first);
                    for (auto it = stack.rbegin(); it != stack.rend() && indices.size() < want; ++it) indices.push_back(*it);
                    if (next < 4096) {
                        prefix[next] = static_cast<std::uint16_t>(old);
                        suffix[next] = first;
                        ++next;
                        // Codes widen once the entries fill the current width: after entry 7,
                        // `next` is 8 and codes go from 3 to 4 bits. At 12 bits the width stays
                        // until a clear.
                        if (next == (1 << codeSize) && codeSize < 12) ++codeSize;
                    }
                    // `code` was walked down to a plain index above, so the code as it was read is
                    // kept instead.
                    old = in;
                }
            }
            Picture p;
            p.width = sw;
            p.height = sh;
            p.pixels.assign(static_cast<std::size_t>(sw) * sh, 0); // transparent background
            // Maps the order in which rows are stored to their place in the image, so the copy
            // below is the same for interlaced and plain pictures.
            std::vector<int> rows(static_cast<std::size_t>(h));
            if (flags & 0x40) { // interlaced rows: 0,8,16..; 4,12..; 2,6..; 1,3..
                int r = 0;
                for (int start : {0, 4, 2, 1})
                    for (int y = start; y < h; y += (start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)) rows[r++] = y;
            } else {
                for (int y = 0; y < h; ++y) rows[y] = y;
            }
            for (std::size_t i = 0; i < indices.size(); ++i) {
                const int x = left + static_cast<int>(i % w), y = top + rows[i / w];
                // Pixels off the canvas, in the transparent colour or without a table entry keep
                // the transparent background, as do those that a short data stream never delivers.
                if (x >= sw || y >= sh || indices[i] == transparent || indices[i] >= table.size()) continue;
                p.pixels[static_cast<std::size_t>(y) * sw + x] = table[indices[i]];
            }
            return p;
        } else {
            break; // trailer or unknown block
        }
    }
    return std::nullopt;
}

} // namespace

// Millimetres times 100, rounded to the nearest whole number: 25.4 mm gives 2540.
std::int32_t Picture::widthHimetric() const noexcept { return static_cast<std::int32_t>(std::lround(widthMm() * 100)); }
std::int32_t Picture::heightHimetric() const noexcept { return static_cast<std::int32_t>(std::lround(heightMm() * 100)); }

// Only the content decides the format. Input shorter than a signature does not match it, so empty
// input ends in nullopt.
std::optional<Picture> decodePicture(std::string_view bytes) {
    auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
    if (starts("\x89PNG\r\n\x1a\n")) return decodePng(bytes);
    if (starts("\xFF\xD8")) return decodeJpeg(bytes);
    if (starts("BM")) return decodeBmp(bytes);
    if (starts("GIF87a") || starts("GIF89a")) return decodeGif(bytes);
    return std::nullopt;
}

// The file name's extension plays no part. The caller gets the same nullopt for a file that cannot
// be opened and for one that cannot be decoded.
std::optional<Picture> loadNewPicture(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return decodePicture(bytes);
}

// Draws the picture through cairo onto a new surface of pw by ph pixels, stretching each axis by
// its own factor. An empty picture, a size that is not positive or a failure in cairo gives an
// empty Picture.
Picture scalePicture(const Picture& picture, int pw, int ph) {
    if (picture.empty() || pw <= 0 || ph <= 0) return {};

    // Cairo wraps the pixels without copying them, so `picture` must outlive `src`. The const_cast
    // serves only the signature, as the surface is just read from.
    auto src = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(picture.pixels.data())), CAIRO_FORMAT_ARGB32,
        picture.width, picture.height, picture.width * 4);
    auto dst = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    cairo_t* cr = cairo_create(dst);
    cairo_scale(cr, static_cast<double>(pw) / picture.width, static_cast<double>(ph) / picture.height);
    cairo_set_source_surface(cr, src, 0, 0);
    // The filter belongs to the current source pattern, so it has to be set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(src);
    // fromSurface destroys `dst`, so there is no destroy call for it here.
    auto result = fromSurface(dst);
    return result ? *result : Picture{};
}

} // namespace wcv::platform
