// Pixel layout and the shared screen operations.
#include <gtest/gtest.h>

#include <tessera/runtime.hpp>

#include "host/alloc.hpp"
#include "host/frame.hpp"
#include "host/screen.hpp"

namespace tessera {
namespace {

// Screen operations are checked against the runtime's raw buffer and its log of window repaints.
// Screen_Set_Color stores a colour in the screen record, and Screen_Fill_Rect later reads it,
// writes the pixels and asks for a repaint, so the colour must be set before the fill. The repaint
// log grows with each request, so tests clear it before looking at the next step. The last tests
// cover what a row loop uses besides pixels: progress, the Escape key, yielding and working
// memory.
TEST(PixelLayout, PaddedStrideAndBottomRowFirst) {
  for (int w = 1; w <= 5; ++w) EXPECT_EQ(row_stride(w) % 4, 0) << w;
  // Three bytes per pixel are rounded up to a multiple of four: width 1 takes 3 and is padded to
  // 4, width 4 takes 12 and needs none, width 5 takes 15 and is padded to 16.
  EXPECT_EQ(row_stride(1), 4);
  EXPECT_EQ(row_stride(3), 12);
  EXPECT_EQ(row_stride(4), 12);
  EXPECT_EQ(row_stride(5), 16);

  Runtime rt;
  rt.add_screen(1, 3, 2, 0);
  rt.set_pixel(1, 0, 0, 0x112233);  // top-left
  rt.set_pixel(1, 2, 1, 0x445566);  // bottom-right
  const auto b = rt.buffer(1);
  // Two rows of 12 bytes, each with 9 of pixels and 3 of padding.
  ASSERT_EQ(b.size(), 24u);
  // The bottom row comes first in memory, blue first in a pixel.
  EXPECT_EQ(b[6], 0x66);
  // Pixel 2 of the bottom row starts at byte 2 x 3 = 6, with blue, green and red in bytes 6, 7 and
  // 8.
  EXPECT_EQ(b[7], 0x55);
  EXPECT_EQ(b[8], 0x44);
  // The top row starts one stride in, at byte 12, so its first pixel has blue there and red at 14.
  EXPECT_EQ(b[12], 0x33);
  EXPECT_EQ(b[14], 0x11);
  const PixelView v = pixels_of(*rt.screen(1));
  EXPECT_EQ(pixel_rgb(v.row_from_top(0)), 0x112233u);
  // Here row 0 is the bottom one, as in memory, while row_from_top counts from the picture's top.
  EXPECT_EQ(pixel_rgb(v.at(2, 0)), 0x445566u);
}

TEST(ScreenSetColor, GdiOrderOrPaletteIndexAndFreshBrushAndPen) {
  Runtime rt;
  ScreenRecord& s = rt.add_screen(0, 2, 2);
  Screen_Set_Color(s, 0x12, 0x34, 0x56);
  // Red sits in the low byte, the reverse of the 0xRRGGBB values that the picture helpers return.
  EXPECT_EQ(s.current_color, 0x563412u);
  EXPECT_NE(s.brush, nullptr);
  EXPECT_NE(s.pen, nullptr);
  Screen_Set_Color(s, -1, 5, 99);
  // A red of -1 makes green a palette index, and blue (99) is ignored.
  EXPECT_EQ(s.current_color, 0x01000005u);
  Screen_Set_Color(s, 0x1FF, -1, 0x100);
  // The -1 is in green here, so it is a plain channel value: 0x1FF gives 0xFF, -1 gives 0xFF and
  // 0x100 gives 0.
  EXPECT_EQ(s.current_color, 0x00FFFFu) << "each channel keeps its low byte";
}

TEST(ScreenFillRect, InclusiveCornersClippedToThePictureAndRepainted) {
  Runtime rt;
  ScreenRecord& s = rt.add_screen(0, 3, 2, 0xFFFFFF);
  Screen_Set_Color(s, 255, 0, 0);
  Screen_Fill_Rect(s, 0, 0, 0, 0);
  EXPECT_EQ(rt.picture(0), (std::vector<uint32_t>{0xFF0000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF}));
  ASSERT_EQ(rt.repaints.size(), 1u);
  // Both corners belong to the box, so equal corners fill one pixel and the repaint is 1 x 1.
  EXPECT_EQ(rt.repaints[0], (RepaintRecord{0, false, true, 0, 0, 1, 1, 0, 0}));

  // The clear that filters make reaches one pixel past the picture; it is
  // clipped, and the padding bytes stay as they were.
  rt.buffer(0)[9] = 0xAB;  // a padding byte of the bottom row (stride 12)
  rt.repaints.clear();
  // Screen_Clear takes its colour as 0xRRGGBB, unlike current_color, so this is blue.
  Screen_Clear(s, 0x0000FF);
  for (uint32_t p : rt.picture(0)) EXPECT_EQ(p, 0x0000FFu);
  EXPECT_EQ(rt.buffer(0)[9], 0xAB);
  ASSERT_EQ(rt.repaints.size(), 1u);
  EXPECT_EQ(rt.repaints[0], (RepaintRecord{0, false, true, 0, 0, 3, 2, 0, 0}));

  rt.repaints.clear();
  // Green differs from the blue already there, so a stray write would show.
  Screen_Set_Color(s, 0, 255, 0);
  Screen_Fill_Rect(s, 2, 1, 1, 1);      // inverted: nothing
  Screen_Fill_Rect(s, -5, -5, -1, -1);  // outside: nothing
  for (uint32_t p : rt.picture(0)) EXPECT_EQ(p, 0x0000FFu);
  EXPECT_TRUE(rt.repaints.empty());
}

// The row-by-row solid fill against the rule pixel by pixel, on widths whose
// rows have 0..3 padding bytes, for boxes inside, across and beyond every
// side: each pixel inside the clipped box takes the colour, the others and
// every padding byte keep theirs.
TEST(ScreenFillRect, SolidFillEqualsThePixelByPixelRule) {
  // Some boxes miss small pictures altogether: {4, 2, 4, 2} needs a width of 5 and a height of 3,
  // and {0, 3, 5, 3} touches only pictures 4 rows high.
  const int boxes[][4] = {{0, 0, 99, 99}, {1, 0, 1, 0}, {-3, 1, 2, 9}, {2, -4, 7, 1}, {4, 2, 4, 2}, {0, 3, 5, 3}};
  for (int w = 1; w <= 9; ++w)
    for (int h = 1; h <= 4; ++h)
      for (const auto& b : boxes) {
        Runtime rt;
        ScreenRecord& s = rt.add_screen(0, w, h, 0x102030);
        // Padding is changed along with the pixels, and both copies are taken after this step, so
        // they hold what the fill must preserve.
        for (std::uint8_t& byte : rt.buffer(0)) byte = static_cast<std::uint8_t>(byte ^ 0x5A);
        const std::vector<std::uint8_t> before(rt.buffer(0).begin(), rt.buffer(0).end());
        const std::vector<std::uint32_t> picture = rt.picture(0);
        Screen_Set_Color(s, 0xC1, 0x07, 0x9E);
        Screen_Fill_Rect(s, b[0], b[1], b[2], b[3]);
        const std::vector<std::uint32_t> after = rt.picture(0);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // No clipping is needed here, because x and y only run over the picture.
            const bool inside = x >= b[0] && x <= b[2] && y >= b[1] && y <= b[3];
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            EXPECT_EQ(after[i], inside ? 0xC1079Eu : picture[i]) << w << " x " << h << " at " << x << ", " << y;
          }
        const std::size_t stride = static_cast<std::size_t>(row_stride(w));
        // The remainder is the offset within a row. For width 5 the stride is 16 and the pixels
        // end at 15, so only byte 15 is padding; widths 4 and 8 have none.
        for (std::size_t k = 0; k < before.size(); ++k)
          if (k % stride >= static_cast<std::size_t>(3 * w)) {
            EXPECT_EQ(rt.buffer(0)[k], before[k]) << "padding " << k;
          }
      }
}

TEST(ScreenRepaint, UpdateFlagScreenTypeAndViewOffsets) {
  Runtime rt;
  ScreenRecord& s = rt.add_screen(0, 8, 6);
  // A 5 x 4 window looks at the 8 x 6 picture from (2, 1). A full repaint copies that part to the
  // window's origin; the rectangle at (3, 2) lands at (3 - 2, 2 - 1) = (1, 1).
  s.window_width = 5;
  s.window_height = 4;
  s.view_x = 2;
  s.view_y = 1;
  Screen_Repaint(s);
  Screen_Repaint_Rect(s, 3, 2, 2, 2);
  s.screen_type = 2;
  Screen_Repaint(s);
  Screen_Repaint_Rect(s, 3, 2, 2, 2);  // the screen type is not consulted here
  EXPECT_EQ(rt.repaints, (std::vector<RepaintRecord>{{0, true, true, 2, 1, 5, 4, 0, 0},
                                                     {0, false, true, 3, 2, 2, 2, 1, 1},
                                                     {0, true, false, 2, 1, 5, 4, 0, 0},
                                                     {0, false, true, 3, 2, 2, 2, 1, 1}}));

  rt.repaints.clear();
  s.update_flag = 0;
  Screen_Set_Color(s, 1, 2, 3);
  Screen_Fill_Rect(s, 0, 0, 7, 5);
  Screen_Repaint(s);
  EXPECT_TRUE(rt.repaints.empty()) << "update flag 0: neither repaint touches the window";
  EXPECT_EQ(rt.pixel(0, 7, 5), 0x010203u) << "the buffer still holds the new pixels";
}

TEST(RowSteps, ProgressEscapeAndYield) {
  Runtime rt;
  rt.add_screen(0, 2, 2);
  rt.add_screen(1, 2, 2);
  const TesseraHandle named = handle_from_script(rt.window_of(0));
  progress_step(handle_from_script(77));
  progress_step(nullptr);  // a null handle has no effect
  ASSERT_EQ(rt.messages.size(), 1u);
  EXPECT_EQ(rt.messages[0], (MessageRecord{handle_from_script(77), 0x405, 0, 0}));

  EXPECT_FALSE(escape_pressed());
  rt.escape_down = true;
  EXPECT_TRUE(escape_pressed());
  rt.foreground_window = rt.window_of(1);
  EXPECT_FALSE(escape_pressed_in(named)) << "another window in front";
  rt.foreground_window = rt.window_of(0);
  EXPECT_TRUE(escape_pressed_in(named));
  rt.foreground_window = 0;
  // With no window in front, comparing handles alone could match the null one, so a null name has
  // to be refused in its own right.
  EXPECT_FALSE(escape_pressed_in(nullptr)) << "no window named: the abort is off";

  yield_row();
  EXPECT_EQ(rt.yields, 1);
}

TEST(WorkAlloc, FailsOnOverflowAndOnTheInjectedAllocation) {
  // Eight bytes times SIZE_MAX / 4 does not fit in size_t, so the request must fail instead of
  // wrapping.
  EXPECT_FALSE(work_alloc<uint64_t>(SIZE_MAX / 4));
  const long live = live_work_blocks();
  {
    // The count starts here and only the second request fails, so the third succeeds again.
    FailNthAlloc fault(2);
    auto a = work_alloc<int>(10);
    auto b = work_alloc<int>(10);
    auto c = work_alloc<int>(10);
    EXPECT_TRUE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(c);
    EXPECT_TRUE(fault.fired());
    EXPECT_EQ(a[9], 0) << "zero-filled";
    // Only a and c hold blocks; the refused b adds nothing to the count.
    EXPECT_EQ(live_work_blocks(), live + 2);
  }
  // Leaving the scope frees both blocks and removes the injected failure.
  EXPECT_EQ(live_work_blocks(), live);
  auto d = work_alloc<int>(1);
  EXPECT_TRUE(d) << "no failure once the hook is gone";
}

}  // namespace
}  // namespace tessera
