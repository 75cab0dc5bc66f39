#pragma once
// Writes RGBA8 pixels as a PNG file (screenshots).
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

// `rgba` holds width x height pixels, top row first. Returns false, with an
// error line in the log, when the file cannot be written.
bool writePng(const std::string& file, int width, int height, const std::vector<std::uint8_t>& rgba);

}  // namespace eng

namespace eng {

// Reads a PNG as RGBA8, top row first (screenshot checks). False when the
// file is missing or not a PNG.
bool readPng(const std::string& file, int& width, int& height, std::vector<std::uint8_t>& rgba);

}  // namespace eng
