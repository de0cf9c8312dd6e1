/*
 * Builds small PNG, JPEG and BMP pictures in memory, hands the bytes to decodePicture and checks
 * the size and single pixels of the result; one GIF is a fixed byte string. Decoded pixels are
 * 32-bit words with alpha in the top byte, then red, green and blue, and a transparent pixel is
 * zero. The encoders are cairo and libjpeg, while the BMP is put together by hand so that its
 * header fields can be varied. The later tests cover loading from a file, fitting a picture into a
 * box, and the conversion between twips and pixels that resizing depends on.
 */
#include <gtest/gtest.h>

#include <cairo.h>
#include <jpeglib.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>

#include "util/picture.hpp"

using namespace wcv::util;

namespace {

// Rows lie one after another without padding, so pixel (x, y) is at y * width + x. The cast comes
// before the product so that it is computed in size_t. There is no bounds check: x and y must lie
// inside the picture.
std::uint32_t px(const Picture& p, int x, int y) { return p.pixels[static_cast<std::size_t>(y) * p.width + x]; }

// Cairo calls this once per chunk of output, with the string from makePng as the closure. Chunks
// are appended in the order they come, and the success status lets cairo go on writing.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Paints the left half opaque red and leaves the right half as a new ARGB32 surface starts, fully
// transparent. With w = 96 the edge lies at x = 48, so (0, 0) is red and (95, 47) is clear.
std::string makePng(int w, int h) {
    auto s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    auto cr = cairo_create(s);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, w / 2.0, h);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::string out;
    cairo_surface_write_to_png_stream(s, &appendTo, &out);
    cairo_surface_destroy(s);
    return out;
}

// Encodes a picture of one flat colour, mid grey or pure blue. JPEG is lossy even at quality 95,
// so tests must compare its pixels within a range and not for equality.
std::string makeJpeg(int w, int h, bool grey) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which already reports its
    // own failures through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    // With buf null and size 0, libjpeg allocates the output buffer itself and enlarges it as
    // needed.
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = static_cast<JDIMENSION>(w);
    c.image_height = static_cast<JDIMENSION>(h);
    c.input_components = grey ? 1 : 3;
    c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so the input format is set first. The quality
    // follows, since setting the defaults would overwrite it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(static_cast<std::size_t>(w) * c.input_components);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (grey) row[x] = 128;
            else {
                row[3 * x] = 0;
                row[3 * x + 1] = 0;
                row[3 * x + 2] = 255; // blue
            }
        }
        // libjpeg takes an array of row pointers; &r is such an array with one entry. The loop
        // must deliver exactly h rows, or jpeg_finish_compress fails.
        unsigned char* r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    // buf and size are final only after jpeg_finish_compress. Destroying the compressor does not
    // release this buffer, so it is copied here and then freed by hand.
    std::string out(reinterpret_cast<char*>(buf), size);
    free(buf);
    return out;
}

// Low byte first, as BMP headers require: 24 becomes the bytes 18 00 in hexadecimal.
void put16(std::string& s, unsigned v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); }
void put32(std::string& s, std::uint32_t v) { for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF); }

// A BMP with a 40-byte header; `pixels` are the rows as stored (padded).
std::string makeBmp(int w, int h, int bits, const std::string& palette, const std::string& pixels,
                    std::uint32_t compression = 0, const std::string& masks = {}) {
    std::string s = "BM";
    // Pixels start after the 14-byte file header, the 40-byte info header, the masks and the
    // palette. Without masks or palette that is 54; the 8-byte palettes below make it 62.
    const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(masks.size() + palette.size());
    put32(s, offset + static_cast<std::uint32_t>(pixels.size()));
    put32(s, 0);
    put32(s, offset);
    put32(s, 40);
    put32(s, static_cast<std::uint32_t>(w));
    // A positive height means that the rows are stored from the bottom up.
    put32(s, static_cast<std::uint32_t>(h));
    put16(s, 1);
    put16(s, static_cast<unsigned>(bits));
    put32(s, compression);
    put32(s, static_cast<std::uint32_t>(pixels.size()));
    put32(s, 3780);
    put32(s, 3780);
    // A palette entry takes 4 bytes, so the 8-byte palettes count as 2 colours and an empty
    // palette as 0.
    put32(s, static_cast<std::uint32_t>(palette.size() / 4));
    put32(s, 0);
    return s + masks + palette + pixels;
}

} // namespace

// The expected sizes follow from 96 pixels per inch: 96 pixels are 25.4 mm and 48 are 12.7 mm.
// Himetric units are hundredths of a millimetre, hence 2540.
TEST(Picture, PngDecodesWithSizeInMillimetres) {
    auto p = decodePicture(makePng(96, 48));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 96);
    EXPECT_EQ(p->height, 48);
    EXPECT_DOUBLE_EQ(p->widthMm(), 25.4);
    EXPECT_DOUBLE_EQ(p->heightMm(), 12.7);
    EXPECT_EQ(p->widthHimetric(), 2540);
    EXPECT_EQ(px(*p, 0, 0), 0xFFFF0000u);   // opaque red
    EXPECT_EQ(px(*p, 95, 47), 0x00000000u); // transparent
}

TEST(Picture, JpegColourAndGrey) {
    auto c = decodePicture(makeJpeg(20, 10, false));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->width, 20);
    EXPECT_EQ(c->height, 10);
    const std::uint32_t v = px(*c, 5, 5);
    EXPECT_EQ(v >> 24, 0xFFu);
    EXPECT_LT((v >> 16) & 0xFF, 10u);
    EXPECT_GT(v & 0xFF, 245u);
    auto g = decodePicture(makeJpeg(8, 8, true));
    ASSERT_TRUE(g);
    const std::uint32_t gv = px(*g, 3, 3);
    EXPECT_NEAR(static_cast<int>((gv >> 8) & 0xFF), 128, 2);
    // Red and blue must match exactly even though the grey level itself may be off by 2, because a
    // grey picture has one channel that is copied to the three colours.
    EXPECT_EQ((gv >> 16) & 0xFF, gv & 0xFF);
}

TEST(Picture, BmpVariants) {
    // 24 bits, 2 x 2, bottom-up: bottom row blue, white; top row red, green.
    std::string rows24 = std::string("\xFF\x00\x00\xFF\xFF\xFF", 6) + std::string(2, '\0') +
                         std::string("\x00\x00\xFF\x00\xFF\x00", 6) + std::string(2, '\0');
    // A row holds 2 x 3 = 6 bytes and is padded to 8. Bytes are stored as blue, green, red, and
    // the second stored row is the top one, so (0, 0) is red.
    auto p24 = decodePicture(makeBmp(2, 2, 24, {}, rows24));
    ASSERT_TRUE(p24);
    EXPECT_EQ(px(*p24, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(px(*p24, 1, 0), 0xFF00FF00u);
    EXPECT_EQ(px(*p24, 0, 1), 0xFF0000FFu);
    EXPECT_EQ(px(*p24, 1, 1), 0xFFFFFFFFu);

    // 8 bits with a palette of two colours, 3 x 1.
    std::string palette = std::string("\x00\x00\x00\x00\x00\x00\xFF\x00", 8); // black, then red (B, G, R, 0)
    // One index byte per pixel, 1, 0, 1, and a fourth byte of padding. Pixel 0 takes palette entry
    // 1, which is red.
    auto p8 = decodePicture(makeBmp(3, 1, 8, palette, std::string("\x01\x00\x01\x00", 4)));
    ASSERT_TRUE(p8);
    EXPECT_EQ(px(*p8, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(px(*p8, 1, 0), 0xFF000000u);

    // 1 bit, 8 x 1: alternating.
    std::string mono = std::string("\x00\x00\x00\x00\xFF\xFF\xFF\x00", 8);
    // 0xAA is 10101010 in binary and the highest bit is the leftmost pixel, so pixel 0 uses entry
    // 1 (white) and pixel 1 entry 0 (black).
    auto p1 = decodePicture(makeBmp(8, 1, 1, mono, std::string("\xAA\x00\x00\x00", 4)));
    ASSERT_TRUE(p1);
    EXPECT_EQ(px(*p1, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(px(*p1, 1, 0), 0xFF000000u);

    // 32 bits with bit fields and half alpha: premultiplied.
    std::string masks;
    put32(masks, 0x00FF0000);
    put32(masks, 0x0000FF00);
    put32(masks, 0x000000FF);
    std::string one;
    put32(one, 0x80FF0000); // alpha 0x80 (no alpha mask in a 40-byte header: opaque)
    // Compression 3 announces the three colour masks between header and pixels. As none of them
    // covers the top byte, its 0x80 is ignored and red stays at 0xFF.
    auto p32 = decodePicture(makeBmp(1, 1, 32, {}, one, 3, masks));
    ASSERT_TRUE(p32);
    EXPECT_EQ(px(*p32, 0, 0), 0xFFFF0000u);

    // Truncated pixel data.
    EXPECT_FALSE(decodePicture(makeBmp(2, 2, 24, {}, rows24.substr(0, 10))));
}

TEST(Picture, GifFirstFrameWithTransparency) {
    // 16 x 8, LZW-compressed, four colours, index 3 transparent; made by an
    // independent encoder and checked against another decoder.
    static constexpr char bytes[] =
        "\x47\x49\x46\x38\x39\x61\x10\x00\x08\x00\x81\x00\x00\xFF\x00\x00\x00\xFF\x00\x00\x00\xFF\x09\x09\x09\x21\xF9"
        "\x04\x01\x00\x00\x03\x00\x2C\x00\x00\x00\x00\x10\x00\x08\x00\x00\x02\x20\x84\x83\xA2\xC3\x06\xE1\x50\x50\x82"
        "\x8D\x28\xA9\xC5\x33\xAF\x76\x24\x1A\xF8\x88\xD5\x78\x85\xD3\x47\x7A\x55\xB3\xA9\x28\x50\x00\x00\x3B";
    // The literal's own size (less its closing zero): the picture ends at its
    // trailer byte.
    const std::string gif(bytes, sizeof bytes - 1);
    ASSERT_EQ(gif.size(), 79u);
    ASSERT_EQ(gif.back(), '\x3B');
    auto p = decodePicture(gif);
    ASSERT_TRUE(p);
    // The size is asserted, not merely expected, because the loop below reads 16 x 8 pixels
    // without a bounds check.
    ASSERT_EQ(p->width, 16);
    ASSERT_EQ(p->height, 8);
    const std::uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0u};
    // The pattern is made of blocks 3 wide and 2 high. At (7, 2) the index is 7 / 3 + 2 / 2 = 3,
    // the transparent one, so the expected word is 0.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(px(*p, x, y), colours[(x / 3 + y / 2) % 4]) << x << "," << y;
}

// A correct signature is not enough: the JPEG, PNG and GIF samples start properly and then break
// off or turn to junk. The PNG sample needs its explicit length because it holds zero bytes.
TEST(Picture, NotAPictureOrEmpty) {
    EXPECT_FALSE(decodePicture(""));
    EXPECT_FALSE(decodePicture("plain text"));
    EXPECT_FALSE(decodePicture(std::string("\xFF\xD8garbage", 9)));
    EXPECT_FALSE(decodePicture(std::string("\x89PNG\r\n\x1a\n\0\0", 10)));
    EXPECT_FALSE(decodePicture("GIF89a"));
    EXPECT_FALSE(loadNewPicture("/nonexistent/picture.png"));
}

TEST(Picture, LoadFromFile) {
    const auto path = std::filesystem::temp_directory_path() / ("wcv-pic-" + std::to_string(::getpid()) + ".png");
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before it is loaded.
    std::ofstream(path, std::ios::binary) << makePng(10, 4);
    auto p = loadNewPicture(path.string());
    // Removed before the assertion, so a failed load leaves no file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->width, 10);
}

// Heights come before widths throughout: picture height and width, box height and width, then the
// two results.
TEST(Picture, FitImageToHole) {
    float h = 0, w = 0;
    fitImageToHole(500, 1000, 1000, 1000, h, w); // twice as wide as high
    EXPECT_FLOAT_EQ(w, 1000);
    EXPECT_FLOAT_EQ(h, 500);
    fitImageToHole(200, 200, 1000, 600, h, w); // square: width first, no lowering
    EXPECT_FLOAT_EQ(w, 600);
    EXPECT_FLOAT_EQ(h, 600);
    // At the full height of 1000 the width would be 500, too much for 400. Lowering the height
    // ends near 800 x 400, and the tolerances allow for the last step.
    fitImageToHole(600, 300, 1000, 400, h, w); // tall: height lowered in steps of 0.1
    EXPECT_LE(w, 400.0f);
    EXPECT_NEAR(h, 800.0f, 0.2f);
    EXPECT_NEAR(w, 400.0f, 0.1f);
    fitImageToHole(0, 300, 1000, 400, h, w);
    EXPECT_EQ(h, 0.0f);
    EXPECT_EQ(w, 0.0f);
}

// A box side so large that a step of a tenth is lost in the float must still
// end (it used to loop for ever) with a size inside the box.
TEST(Picture, FitImageToHoleEndsForHugeOrEndlessBoxes) {
    float h = 0, w = 0;
    // Near 1e9 neighbouring floats are 64 apart, so taking 0.1 away changes nothing and stepping
    // alone would never reach 400.
    fitImageToHole(600, 300, 1e9f, 400, h, w); // tall picture, huge box height
    EXPECT_LE(w, 400.0f);
    EXPECT_NEAR(h, 800.0f, 0.2f);
    fitImageToHole(300, 600, 400, 1e9f, h, w); // wide picture, huge box width
    EXPECT_LE(h, 400.0f);
    EXPECT_NEAR(w, 800.0f, 0.2f);
    fitImageToHole(600, 300, std::numeric_limits<float>::infinity(), 400, h, w);
    EXPECT_NEAR(w, 400.0f, 0.1f);
    EXPECT_NEAR(h, 800.0f, 0.2f);
}

TEST(Picture, UnitConversionsAndResize) {
    // One pixel is 15 twips, so 22.5 gives 1.5 and 37.5 gives 2.5. Both become 2, as halves go to
    // the even number.
    EXPECT_EQ(convertTwipsToPixels(22.5f), 2);
    EXPECT_EQ(convertTwipsToPixels(37.5f), 2);
    EXPECT_EQ(convertTwipsToPixels(30.0f), 2);
    EXPECT_FLOAT_EQ(convertPixelToTwips(3), 45.0f);

    auto p = decodePicture(makePng(100, 50));
    ASSERT_TRUE(p);
    // The box height comes first: 1500 twips are 100 pixels high and 750 are 50 wide. The width is
    // the limit, so the 100 x 50 picture is halved.
    Picture r = resizePicture(*p, 1500, 750); // box of 100 x 50 pixels: 50 wide, 25 high
    EXPECT_EQ(r.width, 50);
    EXPECT_EQ(r.height, 25);
    EXPECT_EQ(px(r, 5, 5), 0xFFFF0000u);
}
