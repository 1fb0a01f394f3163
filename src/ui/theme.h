// Light and dark: how the window's designer colours are painted in each, and
// which of the two to show.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/window_system.h"

namespace lirova::ui {

enum class Theme { Light, Dark };

// What a colour is painted as; a dark theme lightens text and darkens faces.
enum class Paint {
  Text,
  Face,  // a background, a button's face, a fill
  Line,  // an outline
};

// The colour to paint a designer colour in. Light paints the designer
// colours; dark maps the light faces and the dark texts, and keeps the
// coloured faces that white text already reads on.
Rgb themed(Rgb designer, Paint use, Theme theme);

// WCAG 2 relative luminance and contrast ratio (1 to 21).
double relative_luminance(Rgb colour);
double contrast_ratio(Rgb a, Rgb b);

// The settings portal's org.freedesktop.appearance color-scheme: 0 no
// preference, 1 prefer dark, 2 prefer light.
inline constexpr std::uint32_t kPrefersDark = 1;

// The theme for the setting ("auto", "light" or "dark") and the desktop's
// colour scheme, when a portal told it.
Theme theme_to_show(std::string_view setting, std::optional<std::uint32_t> desktop_scheme);

// The colours of the standard controls (lists, menus, combo and spin boxes,
// dialogs), chosen so that each text reads on what is behind it.
struct NativeColours {
  Rgb window, window_text;
  Rgb base, alternate_base, text, placeholder_text;
  Rgb button, button_text;
  Rgb highlight, highlighted_text;
  Rgb tooltip_base, tooltip_text;
  Rgb link;
  Rgb disabled_text;  // a disabled control's text; contrast rules exempt it
  Rgb light, midlight, mid, dark, shadow;  // the bevels of the style
};
NativeColours native_colours(Theme theme);

// Colours the Qt widgets paint themselves, outside the control tables.
namespace painted {
// The player strip and the lyrics panel are dark in both themes. The service
// tabs keep their colours too: their faces are mid-tones that both the white
// and the black (selected) tab text read on.
inline constexpr Rgb kStripFace{40, 40, 48};
inline constexpr Rgb kStripText{230, 230, 230};
inline constexpr Rgb kLyricsPanelFace{28, 28, 40};
inline constexpr Rgb kLyricsHeading{200, 200, 220};
inline constexpr Rgb kLyricsLine{210, 210, 210};
inline constexpr Rgb kSungLine{255, 205, 90};
// The lyric line in the bottom strip, over the title-strip colour.
inline constexpr Rgb kLyricLineText{255, 236, 150};
inline constexpr Rgb kLyricLineHalo{60, 60, 100};
// The download panel and its summary line.
inline constexpr Rgb kDownloadPanelFace{250, 250, 246};
inline constexpr Rgb kSummaryBusy{64, 64, 64};
inline constexpr Rgb kSummaryDone{0, 128, 0};
inline constexpr Rgb kSummaryFailed{196, 0, 0};
}  // namespace painted

}  // namespace lirova::ui
