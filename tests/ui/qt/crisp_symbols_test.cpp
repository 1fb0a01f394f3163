// The picture buttons' symbols and the emblem are drawn, not scaled up from
// small bitmaps: on a screen of twice the density their edges are smooth.
#include <gtest/gtest.h>

#include <QImage>

#include "ui/qt/widgets.h"

namespace lirova::ui::qt {
namespace {

// Of the 2 x 2 blocks that the symbol touches, how many are not one colour:
// a picture drawn at 1x and doubled has none.
double mixed_block_share(const QImage& image, QRgb background) {
  int touched = 0;
  int mixed = 0;
  for (int y = 0; y + 1 < image.height(); y += 2) {
    for (int x = 0; x + 1 < image.width(); x += 2) {
      const QRgb block[] = {image.pixel(x, y), image.pixel(x + 1, y), image.pixel(x, y + 1), image.pixel(x + 1, y + 1)};
      bool all_background = true;
      bool one_colour = true;
      for (const QRgb pixel : block) {
        all_background = all_background && pixel == background;
        one_colour = one_colour && pixel == block[0];
      }
      if (all_background) continue;
      ++touched;
      if (!one_colour) ++mixed;
    }
  }
  return touched == 0 ? 0 : static_cast<double>(mixed) / touched;
}

QImage rendered(PictureButton& button, int scale) {
  QImage image(24 * scale, 24 * scale, QImage::Format_ARGB32);
  image.setDevicePixelRatio(scale);
  image.fill(QColor(128, 128, 192));
  button.render(&image);
  image.setDevicePixelRatio(1);
  return image;
}

TEST(CrispSymbols, PictureButtonsDrawTheirSymbolsAtTheScreensDensity) {
  const QRgb strip = QColor(128, 128, 192).rgb();
  for (const PictureButton::Symbol symbol :
       {PictureButton::Symbol::Menu, PictureButton::Symbol::Minimise, PictureButton::Symbol::Close}) {
    SCOPED_TRACE(static_cast<int>(symbol));
    PictureButton button(symbol, nullptr);
    button.resize(24, 24);
    const QImage dense = rendered(button, 2);
    const QImage doubled = rendered(button, 1).scaled(48, 48);
    QImage bare(48, 48, QImage::Format_ARGB32);
    bare.fill(strip);
    ASSERT_NE(dense, bare) << "the symbol is drawn";
    // A 1x picture doubled has one colour in every 2 x 2 block; one drawn at
    // twice the density has finer edges than that.
    EXPECT_EQ(mixed_block_share(doubled, strip), 0.0);
    EXPECT_NE(dense, doubled);
    if (symbol == PictureButton::Symbol::Close) {
      EXPECT_GT(mixed_block_share(dense, strip), 0.05) << "smooth diagonals";
    }
  }
}

TEST(CrispSymbols, TheEmblemIsDrawnAsDenseAsTheScreen) {
  EXPECT_EQ(emblem_picture(1).size(), QSize(128, 128));
  EXPECT_EQ(emblem_picture(2).size(), QSize(256, 256));
  EXPECT_EQ(emblem_picture(1.5).size(), QSize(256, 256));
}

}  // namespace
}  // namespace lirova::ui::qt
