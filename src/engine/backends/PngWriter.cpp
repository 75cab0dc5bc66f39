/*
 * Converts between RGBA8 pixels in memory and PNG files, top row first both ways. Writing goes
 * through libpng's row-by-row interface and logs its failures; reading uses the simplified
 * png_image interface and reports failure only by its return value.
 */
#include "engine/backends/PngWriter.h"

#include <png.h>

#include <cstdio>

#include "engine/core/Log.h"

namespace eng {

bool writePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgba) {
    // The buffer may be larger than needed but not smaller: a 2x2 image needs 16 bytes. Checking
    // before fopen leaves an existing file untouched when there is nothing to write.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<std::size_t>(width) * height * 4) {
        log::error("screenshot " + file + " not written: no pixels");
        return false;
    }
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        log::error("cannot write the screenshot " + file + ": check the folder exists and is writable");
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // An error in a later libpng call jumps back here with a nonzero value, so this one branch
    // cleans up for every step below.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        log::error("screenshot " + file + ": PNG encoding failed");
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgba.data() + static_cast<std::size_t>(y) * width * 4));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return true;
}

}  // namespace eng

namespace eng {

bool readPng(const std::string& file, int& width, int& height, std::vector<std::uint8_t>& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return false;
    // Set before the size is computed, because PNG_IMAGE_SIZE depends on it; libpng converts other
    // colour types to this one.
    image.format = PNG_FORMAT_RGBA;
    rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // On failure the caller's width and height stay as they were, though rgba may already be
    // resized.
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

}  // namespace eng
