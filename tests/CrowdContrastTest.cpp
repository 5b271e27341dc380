// The wrestlers read at a glance against the crowd behind them: on bout frames drawn through the
// real loop, every pixel of a wrestler's edge stands out from each crowd pixel it touches by a
// luminance contrast of at least 3:1 (the ratio of relative luminances, each plus 0.05, as WCAG
// measures it), for every one of the 32 looks.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Harness.h"
#include "framework/rc/Resources.h"
#include "scene/GamePlay.h"

namespace {

using Harness::GameTest;
using Scene::GamePlay;
namespace Rc = Framework::Rc;

using Harness::Contrast;

TEST(CrowdContrast, RatioIsWcags) {
    EXPECT_NEAR(Contrast(0xFFFFFF, 0x000000), 21.0, 1e-9);
    EXPECT_NEAR(Contrast(0x777777, 0xFFFFFF), 4.48, 0.01);
    EXPECT_NEAR(Contrast(0x2A2320, 0x2A2320), 1.0, 1e-9);
}

// A square of the back buffer around a sprite's centre.
struct Patch {
    static constexpr int kHalf = 40;  // px: a 32 x 32 sprite turned any way fits
    int x0, y0;
    std::vector<uint32_t> px;
    Patch(int cx, int cy) : x0(cx - kHalf), y0(cy - kHalf), px(size_t(4 * kHalf * kHalf)) {
        for (int y = 0; y < 2 * kHalf; ++y)
            for (int x = 0; x < 2 * kHalf; ++x) px[size_t(y * 2 * kHalf + x)] = Read(x, y);
    }
    uint32_t Read(int x, int y) const {
        const int sx = x0 + x, sy = y0 + y;
        return sx < 0 || sy < 0 || sx >= 640 || sy >= 480 ? 0xFF00FF : Platform::ReadPixel(sx, sy);
    }
    uint32_t at(int x, int y) const { return px[size_t(y * 2 * kHalf + x)]; }
};

class CrowdContrastTest : public GameTest {
  protected:
    /// The patch around draw `d` with only `draws` painted, opaque, over magenta (which no
    /// picture draws): the screen as it would be with nothing else on it.
    Patch Alone(const Harness::ImageDraw& d, const std::vector<Harness::ImageDraw>& draws) {
        const Platform::Color key = Platform::MakeColor(255, 0, 255);
        Platform::SetBlendMode(Platform::Blend::Opaque, 0);
        Platform::DrawBox(d.cx - Patch::kHalf, d.cy - Patch::kHalf, d.cx + Patch::kHalf,
                          d.cy + Patch::kHalf, key, true);
        for (const auto& e : draws)
            Platform::DrawImage(e.cx, e.cy, e.scale, e.angle, e.handle, e.transparent, e.mirror);
        return Patch(d.cx, d.cy);
    }

    struct Edge {
        double least = 1e9;  ///< the lowest ratio met
        int pairs = 0;       ///< edge pixels beside a visible crowd pixel, counted per side
        int clear = 0;       ///< those pairs at 3:1 or more
        uint32_t wrestler = 0, crowd = 0;  ///< the colours of the lowest pair
    };

    /// Every edge pixel of wrestler draw `d` in `shot`, its patch of the frame just drawn,
    /// against each crowd pixel beside it (left, right, above, below) where the crowd is what
    /// shows. Draws over the back buffer.
    Edge Measure(const Harness::ImageDraw& d, const Patch& shot) {
        std::vector<Harness::ImageDraw> crowdDraws;
        for (const auto& e : rec.images)
            if (e.handle == Rc::back1[0].handle) crowdDraws.push_back(e);
        const Patch sprite = Alone(d, {d}), crowd = Alone(d, crowdDraws);
        auto isWrestler = [&](int x, int y) {
            return sprite.at(x, y) != 0xFF00FF && shot.at(x, y) == sprite.at(x, y);
        };
        auto isCrowd = [&](int x, int y) {
            return sprite.at(x, y) == 0xFF00FF && shot.at(x, y) == crowd.at(x, y);
        };
        Edge e;
        const int n = 2 * Patch::kHalf;
        for (int y = 1; y + 1 < n; ++y)
            for (int x = 1; x + 1 < n; ++x) {
                if (!isWrestler(x, y)) continue;
                const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                for (const auto& q : around) {
                    if (!isCrowd(q[0], q[1])) continue;
                    const double r = Contrast(shot.at(x, y), shot.at(q[0], q[1]));
                    ++e.pairs;
                    e.clear += r >= 3.0;
                    if (r < e.least) {
                        e.least = r;
                        e.wrestler = shot.at(x, y);
                        e.crowd = shot.at(q[0], q[1]);
                    }
                }
            }
        return e;
    }
};

// Each of the 32 looks, facing both ways, standing on the ring and thrown through the air at
// several turns, over the whole height of the scrolling crowd.
TEST_F(CrowdContrastTest, EveryWrestlersEdgeStandsOutThreeToOne) {
    WriteIni("[Game]\nGallery=0\n");
    StartAt(nullptr);
    // Where the two wrestlers are put (pixels; radians), one placement per frame. The first
    // leaves them standing where the bout starts; the world stands still in the countdown, so
    // what is set is what is drawn.
    const struct {
        bool moved;
        int x[2], y[2];
        float angle[2];
    } placements[] = {
        {false, {}, {}, {}},
        {true, {120, 520}, {300, 300}, {0.4f, -0.4f}},
        {true, {40, 600}, {120, 140}, {1.57f, -1.57f}},
        {true, {200, 440}, {320, 330}, {3.14f, 2.0f}},
        {true, {30, 610}, {400, 60}, {-0.8f, 0.8f}},
        {true, {560, 80}, {300, 290}, {0.0f, 0.0f}},
        {true, {610, 30}, {200, 420}, {2.4f, -2.4f}},
        {true, {100, 540}, {40, 40}, {-3.0f, 1.0f}},
    };
    double least = 1e9;
    std::string worst;
    int pairs = 0, clear = 0;
    for (int pair = 0; pair < 16; ++pair) {
        const int cells[2] = {pair, 31 - pair};
        auto* bout = new GamePlay(cells[0] % 8, cells[0] / 8, 0, cells[1] % 8, cells[1] / 8, 0);
        delete app().scene;
        app().scene = bout;
        bout->OnEnter();
        Edge looks[2];
        for (int p = 0; p < 8; ++p) {
            const auto& at = placements[p];
            for (int k = 0; k < 2 && at.moved; ++k)
                bout->playerBodies[k]->SetTransform(
                    b2Vec2(at.x[k] / 10.0f + 0.05f, at.y[k] / 10.0f + 0.05f), at.angle[k]);
            // The crowd climbs 4 px a frame and repeats every 128: frames 16 apart show each
            // stretch of it once.
            bout->frameCount = 16 * p;
            ASSERT_TRUE(Frame());
            std::vector<Harness::ImageDraw> draws;
            std::vector<Patch> shots;
            for (int k = 0; k < 2; ++k) {
                const int handle = Rc::player[cells[k]].handle;
                const auto draw = std::find_if(rec.images.begin(), rec.images.end(),
                                               [&](const auto& d) { return d.handle == handle; });
                ASSERT_NE(draw, rec.images.end()) << "wrestler " << cells[k];
                draws.push_back(*draw);
                shots.emplace_back(draw->cx, draw->cy);  // before Measure draws over the frame
            }
            for (int k = 0; k < 2; ++k) {
                const Edge e = Measure(draws[size_t(k)], shots[size_t(k)]);
                looks[k].pairs += e.pairs;
                looks[k].clear += e.clear;
                if (e.least < looks[k].least) {
                    looks[k].least = e.least;
                    looks[k].wrestler = e.wrestler;
                    looks[k].crowd = e.crowd;
                }
            }
        }
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE("wrestler " + std::to_string(cells[k]));
            EXPECT_GT(looks[k].pairs, 500) << "the crowd is seen beside the wrestler";
            char colours[64];
            std::snprintf(colours, sizeof colours, "#%06X against #%06X", looks[k].wrestler,
                          looks[k].crowd);
            EXPECT_GE(looks[k].least, 3.0) << colours;
            pairs += looks[k].pairs;
            clear += looks[k].clear;
            if (looks[k].least < least) {
                least = looks[k].least;
                worst = "wrestler " + std::to_string(cells[k]) + ", " + colours;
            }
        }
    }
    std::printf(
        "lowest contrast of a wrestler's edge against the crowd: %.2f:1 (%s); %.1f %% of "
        "%d edge pixel sides at 3:1 or more\n",
        least, worst.c_str(), 100.0 * clear / pairs, pairs);
}

}  // namespace
