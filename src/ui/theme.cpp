/*
 * Works out the colour to paint from a designer colour, its use and the theme, and supplies the
 * palette for the standard controls. In the dark theme a colour is first looked up in the table
 * for its use; one that isn't listed is judged by its relative luminance and either scaled, mixed
 * with white or kept. The same luminance gives the contrast ratio. Everything here is a pure
 * function of its arguments and the constant tables, so no order of calls matters.
 */
#include "ui/theme.h"

#include <algorithm>
#include <cmath>

namespace lirova::ui {
namespace {

struct Mapped {
  Rgb light;
  Rgb dark;
};

// The light faces of the windows and their dark counterparts, picked by eye
// and held to AA by the contrast test; faces not listed keep their colour.
constexpr Mapped kDarkFaces[] = {
    {{91, 91, 137}, {50, 50, 78}},      // title strips
    {{216, 214, 182}, {44, 43, 36}},    // the search and results area
    {{255, 255, 255}, {26, 26, 30}},    // edit boxes, About rows, feedback boxes
    {{245, 245, 245}, {38, 38, 42}},    // window grey
    {{250, 250, 246}, {36, 36, 40}},    // download panel
    {{224, 224, 224}, {66, 66, 74}},    // grey buttons
    {{208, 208, 208}, {80, 80, 88}},    // under the mouse
    {{192, 192, 192}, {56, 56, 62}},    // pressed
};

// Each use has its own table because one light colour can need different dark ones: {117, 117,
// 117} becomes {160, 160, 160} as text but {110, 110, 118} as a line.
constexpr Mapped kDarkTexts[] = {
    {{0, 0, 0}, {232, 232, 232}},       {{90, 90, 90}, {176, 176, 176}},  {{117, 117, 117}, {160, 160, 160}},
    {{160, 0, 0}, {255, 140, 140}},     {{196, 0, 0}, {255, 120, 120}},   {{0, 102, 204}, {130, 184, 255}},
    {{64, 64, 64}, {208, 208, 208}},    {{0, 128, 0}, {120, 214, 120}},
};

constexpr Mapped kDarkLines[] = {
    {{91, 91, 137}, {50, 50, 78}},    {{192, 192, 192}, {90, 90, 98}},  {{220, 220, 220}, {64, 64, 70}},
    {{117, 117, 117}, {110, 110, 118}},
};

// Only an exact match counts: {254, 255, 255} isn't found in the row for white and falls to the
// luminance rule in themed.
std::optional<Rgb> listed(Rgb colour, const auto& table) {
  for (const Mapped& row : table)
    if (row.light == colour) return row.dark;
  return std::nullopt;
}

// Rounds and then clamps, so a factor above 1 can't wrap round in the eight bits.
std::uint8_t channel(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

Rgb scaled(Rgb colour, double by) {
  return {channel(colour.red * by), channel(colour.green * by), channel(colour.blue * by)};
}

// Moves each channel the given share of its way to 255: 40 with a share of 0.75 gives 40 + 215 *
// 0.75 = 201.25, so 201.
Rgb towards_white(Rgb colour, double share) {
  const auto mix = [share](std::uint8_t c) { return channel(c + (255 - c) * share); };
  return {mix(colour.red), mix(colour.green), mix(colour.blue)};
}

// Undoes the sRGB transfer curve, as luminance must be summed over linear light; the darkest
// values lie on its straight part.
double linear(std::uint8_t channel_value) {
  const double c = channel_value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

// The weights add up to 1, so black gives 0 and white gives 1.
double relative_luminance(Rgb colour) {
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

// The lighter colour goes on top, so the order of the arguments doesn't matter. Black and white
// give 1.05 / 0.05 = 21, two equal colours 1.
double contrast_ratio(Rgb a, Rgb b) {
  const double la = relative_luminance(a);
  const double lb = relative_luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb themed(Rgb designer, Paint use, Theme theme) {
  if (theme == Theme::Light) return designer;
  switch (use) {
    case Paint::Face:
      if (const auto dark = listed(designer, kDarkFaces)) return *dark;
      // A pale face nobody listed goes dark; coloured faces stay.
      return relative_luminance(designer) > 0.5 ? scaled(designer, 0.17) : designer;
    case Paint::Text:
      if (const auto light = listed(designer, kDarkTexts)) return *light;
      // Only text too dark for a dark face is lightened: {40, 40, 40}, at about 0.02, becomes
      // {201, 201, 201}.
      return relative_luminance(designer) < 0.2 ? towards_white(designer, 0.75) : designer;
    case Paint::Line:
      if (const auto dark = listed(designer, kDarkLines)) return *dark;
      return relative_luminance(designer) > 0.5 ? scaled(designer, 0.4) : designer;
  }
  return designer;
}

Theme theme_to_show(std::string_view setting, std::optional<std::uint32_t> desktop_scheme) {
  if (setting == "dark") return Theme::Dark;
  if (setting == "light") return Theme::Light;
  // Any other setting, "auto" among them, follows the desktop. An empty optional equals no value,
  // so a desktop that told nothing gets the light theme.
  return desktop_scheme == kPrefersDark ? Theme::Dark : Theme::Light;
}

NativeColours native_colours(Theme theme) {
  if (theme == Theme::Light) {
    // The usual light colours, with a deeper selection and placeholder than
    // the style's own, which read at 3.6:1 and 3.9:1.
    return {.window = {239, 239, 239}, .window_text = {0, 0, 0},
            .base = {255, 255, 255}, .alternate_base = {247, 247, 247}, .text = {0, 0, 0},
            .placeholder_text = {110, 110, 110},
            .button = {239, 239, 239}, .button_text = {0, 0, 0},
            .highlight = {38, 110, 170}, .highlighted_text = {255, 255, 255},
            .tooltip_base = {255, 255, 220}, .tooltip_text = {0, 0, 0},
            .link = {0, 102, 204}, .disabled_text = {120, 120, 120},
            .light = {255, 255, 255}, .midlight = {227, 227, 227}, .mid = {160, 160, 160}, .dark = {160, 160, 160},
            .shadow = {105, 105, 105}};
  }
  // The window, base, text and link colours equal the dark counterparts in the tables above, so
  // that standard controls match the painted ones; change them together.
  return {.window = {38, 38, 42}, .window_text = {232, 232, 232},
          .base = {26, 26, 30}, .alternate_base = {34, 34, 38}, .text = {232, 232, 232},
          .placeholder_text = {150, 150, 150},
          .button = {52, 52, 58}, .button_text = {232, 232, 232},
          .highlight = {38, 110, 170}, .highlighted_text = {255, 255, 255},
          .tooltip_base = {52, 52, 58}, .tooltip_text = {232, 232, 232},
          .link = {130, 184, 255}, .disabled_text = {120, 120, 120},
          .light = {80, 80, 88}, .midlight = {64, 64, 70}, .mid = {44, 44, 48}, .dark = {24, 24, 26},
          .shadow = {10, 10, 12}};
}

}  // namespace lirova::ui
