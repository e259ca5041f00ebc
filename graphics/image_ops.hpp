// image_ops.hpp: the in-place image operations behind the Gossam functions
// bilinear, bilinearSolid, trimImage, modifyImage, mirrorImage, dither, skew
// and printImage, as plain functions of a record and explicit settings.
//
// The Lua bindings (image_ops_lua.cpp) read the scene settings on the script
// thread and pass them in, so these functions touch no process-wide state.
// Operations that replace the pixel buffer follow rule 4 of the image
// contract and throw std::bad_alloc, leaving the image as it was, when the
// new buffer cannot be had.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/gossam_image.hpp"

// Enlarges the image by factor with bilinear filtering; factor <= 1 or not
// finite changes nothing. Up to allowed_threads workers, one band of
// destination rows each.
void upscaleGossamImage(GossamImage& image, float factor, int64_t allowed_threads);

// Smooths an image drawn in step-by-step blocks: every pixel that is not on
// the block grid is interpolated from the grid samples around it. Nothing
// happens unless step > 0 and allowed_threads > 0; up to
// min(hardware, allowed_threads) workers.
void bilinearInPlace(GossamImage& image, int64_t step, int64_t allowed_threads, int64_t hardware);

// Crops the image to its top-left width by height pixels, when that is a
// real reduction (1 <= width <= old width, likewise height, size changed).
void trimGossamImage(GossamImage& image, int64_t width, int64_t height, int64_t allowed_threads);

// The colour-operation modes of processGossamImagePixels.
enum GossamColourMode : int {
    kGreyscale = 1,
    kInactive = 2,
    kAetherInvert = 3,
    kColourInvert = 4,
    kColourFill = 5,
    kAetherCleanup = 6,
    kAetherFill = 7,
    kAetherSet = 8,
};

// Applies one colour mode to every pixel; red, green and blue are the fill
// colour as fractions 0..1. An image that is null, has no pixels or has a
// side <= 0 gets "Invalid image" on standard error instead.
void processGossamImagePixels(GossamImage* image, int mode, float red, float green, float blue);

// Reverses every row (horizontal) or the order of the rows (vertical).
void mirrorGossamImage(GossamImage& image, bool horizontal);

// Adds the position-hashed noise of amplitude amount (truncated) to every
// channel, first doubling the image by nearest neighbour when doubled is set.
// A doubled size that cannot be had leaves the image as it was.
void ditherImage(GossamImage& image, float amount, bool doubled, int64_t allowed_threads);

// The target positions of the source's top-left, top-right, bottom-left and
// bottom-right corners.
struct SkewCorners {
    float x1, y1, x2, y2, x3, y3, x4, y4;
};

// Draws source onto the quadrilateral of target given by the corners, as two
// affine-mapped triangles, nearest-neighbour, no blending. source and target
// may be the same record (the source is then read from a copy).
void skewGossamImage(const GossamImage& source, GossamImage& target, const SkewCorners& corners,
                     int64_t allowed_threads);

// The image as rows lines of columns block characters (UTF-8), centred with
// cells 1 unit wide and 1.5 units tall. The image must have pixels and both
// sides >= 1, and columns and rows must be >= 1.
std::string gossamImageText(const GossamImage& image, int64_t columns, int64_t rows);
