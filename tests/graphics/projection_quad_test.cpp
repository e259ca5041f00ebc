// The quad drawer of the projection rasterizer with a plain camera (eye at
// the origin looking along +z, x right, y down, both half-extents 1), where
// screen positions, depths and texture coordinates can be worked out by
// hand: clipping at the near plane, both windings, the depth test, the
// render distance, alpha, and a depth buffer that cannot be had.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "graphics/gossam_image.hpp"
#include "graphics/projection_render.hpp"
#include "graphics/scene_state.hpp"

namespace {

class ProjectionQuad : public ::testing::Test {
  protected:
    void TearDown() override {
        textures.clear();
        for (GossamImage* image : made_) gossam_kill_image(image);
    }

    // A texture of w x h texels given as RGBA bytes; its texture value.
    int32_t texture(int32_t w, int32_t h, const std::vector<uint8_t>& rgba) {
        GossamImage* image = gossam_make_image(w, h);
        std::memcpy(image->pixels, rgba.data(), rgba.size());
        made_.push_back(image);
        if (textures.empty()) textures.push_back(nullptr);
        textures.push_back(image);
        return static_cast<int32_t>(textures.size() - 1);
    }

    // A w x h target filled with one colour, depth +infinity.
    void canvas(int32_t w, int32_t h, float max_distance = 1000.0f) {
        pixels_.assign(static_cast<size_t>(w * h), {0, 0, 255, 255});
        depth_.assign(static_cast<size_t>(w * h), std::numeric_limits<float>::infinity());
        view_ = ProjectionView{w, h, pixels_.front().data(), depth_.data(), {0, 0, 0}, {1, 0, 0},
                               {0, 1, 0}, {0, 0, 1}, 1.0f, 1.0f, max_distance};
    }

    void draw(Vec3 tl, Vec3 tr, Vec3 br, Vec3 bl, int32_t k) {
        const Vec3 corners[4] = {tl, tr, br, bl};
        draw_projected_quad(view_, corners, k);
    }

    // The target as rows of letters: each pixel's first byte looked up in
    // names (a pixel whose red byte is not listed gives '?').
    std::string picture(const std::string& names, const std::vector<uint8_t>& reds) const {
        std::string out;
        for (int32_t y = 0; y < view_.height; ++y) {
            for (int32_t x = 0; x < view_.width; ++x) {
                const uint8_t red = pixels_[static_cast<size_t>(y * view_.width + x)][0];
                char c = '?';
                for (size_t i = 0; i < reds.size(); ++i)
                    if (reds[i] == red) c = names[i];
                out += c;
            }
            out += '\n';
        }
        return out;
    }

    std::array<uint8_t, 4> at(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y * view_.width + x)]; }
    float depth_at(int32_t x, int32_t y) const { return depth_[static_cast<size_t>(y * view_.width + x)]; }

    std::vector<std::array<uint8_t, 4>> pixels_;
    std::vector<float> depth_;
    ProjectionView view_{};
    std::vector<GossamImage*> made_;
};

using Rgba = std::array<uint8_t, 4>;

// Texels with red bytes 10, 20, 30, 40 (a, b, c, d), opaque.
const std::vector<uint8_t> kQuadrants = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255};

TEST_F(ProjectionQuad, ScreenFillingQuadMapsTheTextureInBothWindings) {
    const int32_t k = texture(2, 2, kQuadrants);
    canvas(4, 4);
    draw({-2, -2, 2}, {2, -2, 2}, {2, 2, 2}, {-2, 2, 2}, k);
    EXPECT_EQ(picture(".abcd", {0, 10, 20, 30, 40}), "aabb\naabb\nccdd\nccdd\n");
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(depth_at(x, y), 2.0f);

    // The mirrored corner order winds the other way on screen; it is drawn all the same.
    canvas(4, 4);
    draw({2, -2, 2}, {-2, -2, 2}, {-2, 2, 2}, {2, 2, 2}, k);
    EXPECT_EQ(picture(".abcd", {0, 10, 20, 30, 40}), "bbaa\nbbaa\nddcc\nddcc\n");
}

TEST_F(ProjectionQuad, TextureCoordinatesArePerspectiveCorrect) {
    // A ground strip in the plane y = 1 from depth 1 (bottom of the view) to
    // depth 3; texture rows a to d along it. The row at depth d shows
    // v = (3 - d) / 2, not the screen-linear value.
    const int32_t k = texture(1, 4, {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255});
    canvas(8, 8);
    draw({-9, 1, 3}, {9, 1, 3}, {9, 1, 1}, {-9, 1, 1}, k);
    // rows 5, 6, 7 have centres at depth 2.67, 1.6, 1.14: v = 0.17, 0.7, 0.93
    EXPECT_EQ(picture(".abcd", {0, 10, 20, 30, 40}),
              "........\n........\n........\n........\n........\naaaaaaaa\ncccccccc\ndddddddd\n");
}

TEST_F(ProjectionQuad, NearPlaneCutKeepsTheVisiblePartWithInterpolatedCoordinates) {
    // The same kind of strip, but reaching behind the eye (depth -1): only
    // the part in front of the near plane is drawn, and the texture runs on
    // from the far edge as if the quad were whole, v = (3 - d) / 4.
    const int32_t k = texture(1, 4, {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255});
    canvas(8, 8);
    draw({-9, 1, 3}, {9, 1, 3}, {9, 1, -1}, {-9, 1, -1}, k);
    // rows 5, 6, 7: depth 2.67, 1.6, 1.14 give v = 0.08, 0.35, 0.46
    EXPECT_EQ(picture(".abcd", {0, 10, 20, 30, 40}),
              "........\n........\n........\n........\n........\naaaaaaaa\nbbbbbbbb\nbbbbbbbb\n");

    // Wholly behind the near plane: nothing.
    canvas(4, 4);
    draw({-2, -2, -1}, {2, -2, -1}, {2, 2, -1}, {-2, 2, -1}, k);
    draw({-2, -2, 0.01f}, {2, -2, 0.01f}, {2, 2, 0.01f}, {-2, 2, 0.01f}, k);
    EXPECT_EQ(picture(".", {0}), "....\n....\n....\n....\n");
}

TEST_F(ProjectionQuad, NearerOrFirstDrawnOpaqueSurfaceWins) {
    const int32_t a = texture(1, 1, {10, 0, 0, 255});
    const int32_t b = texture(1, 1, {20, 0, 0, 255});
    const struct {
        float first_depth, second_depth;
        const char* expected;
    } cases[] = {
        {2, 4, "aaaa\naaaa\naaaa\naaaa\n"},  // far drawn second: hidden
        {4, 2, "bbbb\nbbbb\nbbbb\nbbbb\n"},  // near drawn second: replaces
        {2, 2, "aaaa\naaaa\naaaa\naaaa\n"},  // equal depth: the first stays
    };
    for (const auto& c : cases) {
        canvas(4, 4);
        const float d1 = c.first_depth, d2 = c.second_depth;
        draw({-d1, -d1, d1}, {d1, -d1, d1}, {d1, d1, d1}, {-d1, d1, d1}, a);
        draw({-d2, -d2, d2}, {d2, -d2, d2}, {d2, d2, d2}, {-d2, d2, d2}, b);
        EXPECT_EQ(picture("ab", {10, 20}), c.expected) << d1 << " then " << d2;
    }
}

TEST_F(ProjectionQuad, SurfaceExactlyAtTheRenderDistanceIsDrawn) {
    const int32_t k = texture(1, 1, {10, 0, 0, 255});
    for (float distance : {8.0f, 100.0f, 7.999f, 0.5f}) {
        canvas(4, 4, distance);
        draw({-8, -8, 8}, {8, -8, 8}, {8, 8, 8}, {-8, 8, 8}, k);
        EXPECT_EQ(picture(".a", {0, 10}), distance >= 8.0f ? "aaaa\naaaa\naaaa\naaaa\n" : "....\n....\n....\n....\n")
            << distance;
    }
}

TEST_F(ProjectionQuad, AlphaZeroSkipsAndTranslucentBlendsWithoutDepth) {
    // Texels: alpha 0 on the left, translucent on the right.
    const int32_t mixed = texture(2, 1, {250, 250, 250, 0, 200, 10, 128, 100});
    const int32_t solid = texture(1, 1, {0, 200, 0, 255});
    canvas(4, 4);
    draw({-2, -2, 2}, {2, -2, 2}, {2, 2, 2}, {-2, 2, 2}, mixed);
    EXPECT_EQ(at(0, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(at(3, 3), (Rgba{78, 3, 205, 255}));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_TRUE(std::isinf(depth_at(x, y)));

    // An opaque surface behind, drawn later, replaces both halves.
    draw({-4, -4, 4}, {4, -4, 4}, {4, 4, 4}, {-4, 4, 4}, solid);
    EXPECT_EQ(at(0, 0), (Rgba{0, 200, 0, 255}));
    EXPECT_EQ(at(3, 3), (Rgba{0, 200, 0, 255}));
    EXPECT_EQ(depth_at(3, 3), 4.0f);

    // In front of it the translucent half blends over its colour.
    draw({-2, -2, 2}, {2, -2, 2}, {2, 2, 2}, {-2, 2, 2}, mixed);
    EXPECT_EQ(at(0, 0), (Rgba{0, 200, 0, 255}));
    EXPECT_EQ(at(3, 3), (Rgba{78, 125, 50, 255}));
    EXPECT_EQ(depth_at(3, 3), 4.0f);
}

TEST_F(ProjectionQuad, UnusableTexturesAndDegenerateQuadsDrawNothing) {
    const int32_t k = texture(1, 1, {10, 0, 0, 255});
    textures.push_back(nullptr);
    GossamImage* empty = gossam_make_image(0, 0);
    made_.push_back(empty);
    textures.push_back(empty);
    canvas(4, 4);
    for (int32_t bad : {0, -1, k + 1, k + 2, k + 3, 1 << 30, std::numeric_limits<int32_t>::min()})
        draw({-2, -2, 2}, {2, -2, 2}, {2, 2, 2}, {-2, 2, 2}, bad);
    draw({1, 1, 2}, {1, 1, 2}, {1, 1, 2}, {1, 1, 2}, k);        // a point
    draw({-2, -2, 2}, {2, 2, 2}, {2, 2, 2}, {-2, -2, 2}, k);    // a line
    draw({-2, 0, 1}, {2, 0, 1}, {2, 0, 5}, {-2, 0, 5}, k);      // edge on, at eye height
    EXPECT_EQ(picture(".", {0}), "....\n....\n....\n....\n");
}

TEST_F(ProjectionQuad, CornersFarOffScreenOrNotFiniteAreSafe) {
    const int32_t k = texture(1, 1, {10, 0, 0, 255});
    canvas(4, 4);
    const float big = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    draw({-big, -big, 2}, {big, -big, 2}, {big, big, 2}, {-big, big, 2}, k);
    draw({-inf, -1, 2}, {inf, -1, 2}, {inf, 1, 2}, {-inf, 1, 2}, k);
    draw({nan, -1, 2}, {1, -1, 2}, {1, 1, nan}, {-1, 1, 2}, k);
    // Whatever these drew, the target holds only the two known colours.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            const Rgba p = at(x, y);
            EXPECT_TRUE(p == (Rgba{0, 0, 255, 255}) || p == (Rgba{10, 0, 0, 255}));
        }
    // A huge but finite quad still covers the view.
    canvas(4, 4);
    draw({-1e15f, -1e15f, 2}, {1e15f, -1e15f, 2}, {1e15f, 1e15f, 2}, {-1e15f, 1e15f, 2}, k);
    EXPECT_EQ(picture("a", {10}), "aaaa\naaaa\naaaa\naaaa\n");
}

TEST(ProjectionRender, DepthBufferThatCannotBeHadDrawsNothing) {
    // A record claiming a size whose depth buffer cannot be allocated; the
    // renderer must give up before it touches a pixel.
    uint8_t bytes[16];
    std::memset(bytes, 7, sizeof bytes);
    GossamImage huge{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), bytes, 0, 0, nullptr};
    EXPECT_FALSE(render_projection_scene(&huge));
    for (uint8_t b : bytes) EXPECT_EQ(b, 7);

    EXPECT_FALSE(render_projection_scene(nullptr));
    GossamImage none{0, 0, nullptr, 0, 0, nullptr};
    EXPECT_FALSE(render_projection_scene(&none));
    GossamImage negative{-3, 2, bytes, 0, 0, nullptr};
    EXPECT_FALSE(render_projection_scene(&negative));
}

}  // namespace
