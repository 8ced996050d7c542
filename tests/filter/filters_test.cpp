// What every smoothing and sharpening command shares: a flat picture stays
// flat at every radius and size, and which of them work in place.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "filter_support.hpp"
#include "host/status.hpp"

namespace tessera::filter_test {
namespace {

constexpr std::int32_t kHuge = std::numeric_limits<std::int32_t>::max();

struct Variant {
  const char* command;
  std::vector<std::int32_t> args;  // after the source
};

const std::vector<Variant>& variants() {
  static const std::vector<Variant> v = {
      {"Filter_Mean", {}},
      {"Filter_Mean", {5, 3}},
      {"Filter_Mean", {kHuge, kHuge}},
      {"Filter_Mean_Circle_Mask", {}},
      {"Filter_Mean_Circle_Mask", {1, 4}},
      {"Filter_Mean_Circle_Mask", {kHuge, 1000}},
      {"Filter_Gaussian", {}},
      {"Filter_Gaussian", {2500, 3}},
      {"Filter_Gaussian", {0, 2}},
      {"Filter_Gaussian", {3000, kHuge}},
      {"Filter_Median", {0}},
      {"Filter_Median", {1}},
      {"Filter_Median", {8}},
      {"Filter_Rank", {0, 5}},
      {"Filter_Rank", {1, 8}},
      {"Filter_EdgeKeepSmooth", {}},
      {"Filter_EdgeKeepSmooth", {-7}},
      {"Filter_Soft_Focus", {}},
      {"Filter_Soft_Focus", {1000, 700, 4}},
      {"Filter_Soft_Focus", {500, -3000, kHuge}},
      {"Filter_KORVANEL", {}},
      {"Filter_KORVANEL", {-5}},
      {"Filter_KORVANEL_Median", {}},
      {"Filter_KORVANEL_Median", {kHuge, -1, 0}},
      {"Filter_Sharpness", {}},
      {"Filter_Sharpness", {5000, 4}},
      {"Filter_UnsharpMask", {}},
      {"Filter_UnsharpMask", {3000, 5, 400}},
      {"Filter_Sharp_KORVANEL", {}},
      {"Filter_Sharp_KORVANEL", {-900, 0}},
      {"Filter_Sharp_KORVANEL", {700, 6}},
      {"Filter_Diff_Mean_Easy", {}},
      {"Filter_Diff_Mean_Easy", {300, 6, 1}},
      {"Filter_Diff_Mean_Easy", {kHuge, kHuge, 1}},
      {"Filter_Diff_Gauss_Easy", {}},
      {"Filter_Diff_Gauss_Easy", {2000, 300, 5, 1}},
      {"Filter_Diff_Gauss_Easy", {0, 300, kHuge, 1}},
      {"Filter_JPEG2_Gauss_RGB3", {}},
      {"Filter_JPEG2_Gauss_RGB3", {1, 1500, 40, 3, 1, 255, 5, 3, -2}},
      {"Filter_Ravevor_Ezuzo", {}},
      {"Filter_Ravevor_Ezuzo", {-100, 5}},
  };
  return v;
}

TEST(Filters, AFlatPictureStaysFlatAtEveryRadiusAndSize) {
  const std::pair<int, int> sizes[] = {{1, 1}, {1, 5}, {6, 1}, {3, 2}, {9, 5}, {17, 11}};
  for (const Variant& v : variants())
    for (auto [w, h] : sizes) {
      // A pixel without neighbours moves by 255 k in Filter_Sharp_KORVANEL, as stated.
      if (std::string(v.command) == "Filter_Sharp_KORVANEL" && w * h == 1) continue;
      for (const std::uint32_t colour : {0x000000u, 0x64C8FFu, 0xFFFFFFu, 0x7F017Eu}) {
        const Picture in(static_cast<std::size_t>(w) * h, colour);
        const Result r = run(v.command, w, h, in, vals(v.args));
        ASSERT_EQ(r.status, kDone) << v.command;
        EXPECT_EQ(r.out, in) << v.command << " " << w << "x" << h << " colour " << std::hex << colour;
      }
    }
}

// The separable blurs and the JPEG filter read the whole source before they
// write, so in place they give what a separate source gives; the commands
// that refuse the active screen as source do so with -4 and write nothing.
TEST(Filters, InPlaceWhereAllowedAndRefusedOtherwise) {
  test::Prng rng(5);
  const Picture in = random_picture(9, 7, rng, 64);
  const Variant same[] = {
      {"Filter_Gaussian", {1500, 2}},
      {"Filter_Soft_Focus", {400, 1500, 2}},
      {"Filter_JPEG2_Gauss_RGB3", {}},
      {"Filter_JPEG2_Gauss_RGB3", {1, 1500, 40, 3, 1, 255, 5, 3, -2}},
  };
  for (const Variant& v : same) {
    const Result separate = run(v.command, 9, 7, in, vals(v.args));
    const Result in_place = run(v.command, 9, 7, in, vals(v.args), true);
    ASSERT_EQ(in_place.status, kDone) << v.command;
    EXPECT_EQ(in_place.out, separate.out) << v.command;
    EXPECT_NE(separate.out, in) << v.command << " changes the picture";
  }
  for (const char* command : {"Filter_Mean", "Filter_Mean_Circle_Mask", "Filter_Median", "Filter_Rank",
                              "Filter_EdgeKeepSmooth", "Filter_KORVANEL", "Filter_KORVANEL_Median",
                              "Filter_UnsharpMask", "Filter_Diff_Mean_Easy", "Filter_Diff_Gauss_Easy"}) {
    const Result r = run(command, 9, 7, in, {}, true);
    EXPECT_EQ(r.status, kSourceIsActive) << command;
    EXPECT_EQ(r.out, in) << command;
  }
}

}  // namespace
}  // namespace tessera::filter_test
