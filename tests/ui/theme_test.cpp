// Every text of every window, in both themes, against what is painted behind
// it: WCAG AA asks 4.5:1.
#include "ui/theme.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ui/control_tables.h"
#include "ui/main_window.h"

namespace lirova::ui {
namespace {

constexpr double kAa = 4.5;
constexpr Theme kThemes[] = {Theme::Light, Theme::Dark};

// Converting each channel to int makes it print as a number even where the channel's own type is
// byte-sized and would print as a character.
std::string shown(Rgb c) {
  std::ostringstream out;
  out << '(' << int{c.red} << ',' << int{c.green} << ',' << int{c.blue} << ')';
  return out.str();
}

std::string theme_name(Theme theme) { return theme == Theme::Light ? "light" : "dark"; }

struct Pair {
  std::string what;
  Rgb text;
  Rgb behind;
};

// A box in window coordinates: parents' boxes hold their children's.
Box absolute_box(const WindowSpec& window, const ControlSpec& row) {
  Box box = row.box;
  std::string_view parent = row.parent;
  // Walks up the chain of parents by name, adding each one's offset, and stops at a row without a
  // parent or at a name the window doesn't list. A child at left 10 inside a parent at left 200
  // that has no parent itself ends at 210. The chain must not lead back to itself, or the walk
  // would not end.
  while (!parent.empty()) {
    const ControlSpec* found = nullptr;
    // The search doesn't stop at a match, so of two rows with the same name the later one counts.
    for (const ControlSpec& other : window.controls)
      if (other.control.name == parent) found = &other;
    if (found == nullptr) break;
    box.left += found->box.left;
    box.top += found->box.top;
    parent = found->parent;
  }
  return box;
}

// The middle is found by integer division, so an inner box at left 10 with width 5 is tested at x
// 12. Right and bottom edges are exclusive: an outer box at 0 with width 100 covers x 0 to 99.
bool covers_centre(const Box& outer, const Box& inner) {
  const int x = inner.left + inner.width / 2;
  const int y = inner.top + inner.height / 2;
  return x >= outer.left && x < outer.left + outer.width && y >= outer.top && y < outer.top + outer.height;
}

// What a control without a face of its own shows through: the last control
// painted before it that covers its middle (the player strip paints its own face).
std::optional<Rgb> painted_behind(const WindowSpec& window, const ControlSpec& row, Theme theme) {
  const Box box = absolute_box(window, row);
  std::optional<Rgb> behind;
  // Table order stands for paint order, so each later match overwrites the earlier one and the
  // topmost face remains. Rows after the control itself are painted over it and can't lie behind
  // it.
  for (const ControlSpec& other : window.controls) {
    // The comparison is by address, so the row passed in must be the element of window.controls
    // itself. A copy would never match, and the loop would run on to controls painted later.
    if (&other == &row) break;
    if (!other.visible || !covers_centre(absolute_box(window, other), box)) continue;
    // The strip's face is taken as it is, without themed(), because it is the same in both themes.
    if (other.kind == ControlKind::MediaPlayer) behind = painted::kStripFace;
    else if (other.background.has_value()) behind = themed(*other.background, Paint::Face, theme);
  }
  return behind;
}

// Turns the control tables into text and face pairs for one theme, a row giving one pair for each
// state or face its text can appear on. Kinds of control not named in the switch give none.
std::vector<Pair> table_pairs(Theme theme) {
  std::vector<Pair> pairs;
  const NativeColours native = native_colours(theme);
  for (const WindowId id : {WindowId::Main, WindowId::MenuPopup, WindowId::About, WindowId::Feedback,
                            WindowId::Settings}) {
    const WindowSpec& window = window_spec(id);
    for (const ControlSpec& row : window.controls) {
      const std::string what = std::string(window.object_name) + "/" + std::string(row.control.name);
      switch (row.kind) {
        case ControlKind::FlatButton: {
          const Rgb text = themed(row.text_colour.value_or(Rgb{255, 255, 255}), Paint::Text, theme);
          // Each face the button declares, resting, hovered or pressed, must carry the same text
          // colour, so a button with all three gives three pairs. One without any of them adds
          // nothing here.
          for (const auto& face : {row.background, row.hover_face, row.pressed_face})
            if (face.has_value()) pairs.push_back({what, text, themed(*face, Paint::Face, theme)});
          break;
        }
        case ControlKind::ServiceTab:
          // The tabs keep their colours in both themes.
          for (const Rgb text : {kPlainTabColour, kSelectedTabColour}) pairs.push_back({what, text, *row.background});
          break;
        case ControlKind::LineEdit:
        case ControlKind::TextEdit: {
          // A colour from the table goes through themed(), while a missing one falls back to the
          // native palette, which was already chosen for this theme.
          const Rgb base = row.background ? themed(*row.background, Paint::Face, theme) : native.base;
          const Rgb text = row.text_colour ? themed(*row.text_colour, Paint::Text, theme) : native.text;
          pairs.push_back({what, text, base});
          // The placeholder takes the native placeholder colour even where the row sets its own
          // text colour, but it is held against the row's own base.
          if (!row.placeholder.empty()) pairs.push_back({what + " placeholder", native.placeholder_text, base});
          break;
        }
        case ControlKind::Label:
        case ControlKind::CheckBox: {
          // Text in the native colour is skipped here; painted_pairs checks the native window text
          // on the native window colour.
          if (!row.text_colour.has_value()) break;
          const std::optional<Rgb> behind = painted_behind(window, row, theme);
          // gtest's ASSERT macros need a function returning void, so a missing background is
          // recorded with EXPECT and the run goes on. That is why the next line tests behind again
          // before dereferencing it.
          EXPECT_TRUE(behind.has_value()) << what << " has nothing painted behind it";
          if (behind) pairs.push_back({what, themed(*row.text_colour, Paint::Text, theme), *behind});
          break;
        }
        default: break;
      }
    }
  }
  return pairs;
}

// Colours the logic sets and the widgets paint themselves.
std::vector<Pair> painted_pairs(Theme theme) {
  using namespace painted;
  const Rgb white_face = themed({255, 255, 255}, Paint::Face, theme);
  // The first row of the main window's table supplies the face behind the lyric line in the bottom
  // strip. That row must stay first and must have a background, since the optional is dereferenced
  // unchecked.
  const Rgb title = themed(*window_spec(WindowId::Main).controls[0].background, Paint::Face, theme);
  const Rgb download_face = themed(kDownloadPanelFace, Paint::Face, theme);
  // The search box colours pass through themed(), but those of the player strip and the lyrics
  // panel are compared as they are, because they don't change with the theme.
  std::vector<Pair> pairs = {
      {"search box, focused", themed(kSearchTextFocused, Paint::Text, theme), white_face},
      {"search box, unfocused", themed(kSearchTextUnfocused, Paint::Text, theme), white_face},
      {"player strip", kStripText, kStripFace},
      {"lyrics heading", kLyricsHeading, kLyricsPanelFace},
      {"lyrics line", kLyricsLine, kLyricsPanelFace},
      {"lyrics sung line", kSungLine, kLyricsPanelFace},
      {"lyric line in the bottom strip", kLyricLineText, title},
  };
  // The label shows the tone before theming; the failure message adds the themed colour that was
  // really measured, so a failing dark tone can be traced back to its constant.
  for (const Rgb tone : {kSummaryBusy, kSummaryDone, kSummaryFailed})
    pairs.push_back({"download summary " + shown(tone), themed(tone, Paint::Text, theme), download_face});
  const NativeColours n = native_colours(theme);
  for (const Pair& pair : std::vector<Pair>{{"list text", n.text, n.base},
                                            {"list text, alternate row", n.text, n.alternate_base},
                                            {"placeholder", n.placeholder_text, n.base},
                                            {"window text", n.window_text, n.window},
                                            {"button text", n.button_text, n.button},
                                            {"selection", n.highlighted_text, n.highlight},
                                            {"tooltip", n.tooltip_text, n.tooltip_base},
                                            {"link", n.link, n.base}})
    pairs.push_back(pair);
  return pairs;
}

TEST(ThemeTest, EveryTextReadsOnWhatIsBehindItInBothThemes) {
  for (const Theme theme : kThemes) {
    std::vector<Pair> pairs = table_pairs(theme);
    const std::vector<Pair> painted = painted_pairs(theme);
    pairs.insert(pairs.end(), painted.begin(), painted.end());
    // EXPECT rather than ASSERT lets one run list every pair that falls short, in both themes.
    for (const Pair& pair : pairs)
      EXPECT_GE(contrast_ratio(pair.text, pair.behind), kAa)
          << theme_name(theme) << ": " << pair.what << " " << shown(pair.text) << " on " << shown(pair.behind)
          << " reads at " << contrast_ratio(pair.text, pair.behind);
  }
}

TEST(ThemeTest, ContrastRatioMatchesTheDefinition) {
  // Black has luminance 0 and white 1, so the ratio is (1 + 0.05) / (0 + 0.05) = 21. The lighter
  // colour goes on top whichever argument it is, so swapping them changes nothing, and equal
  // colours give 1.
  EXPECT_DOUBLE_EQ(contrast_ratio({0, 0, 0}, {255, 255, 255}), 21.0);
  EXPECT_DOUBLE_EQ(contrast_ratio({255, 255, 255}, {0, 0, 0}), 21.0);
  EXPECT_DOUBLE_EQ(contrast_ratio({119, 119, 119}, {119, 119, 119}), 1.0);
  // The usual reference: #767676 on white is the lightest grey to pass AA.
  EXPECT_NEAR(contrast_ratio({0x76, 0x76, 0x76}, {255, 255, 255}), 4.54, 0.01);
}

TEST(ThemeTest, LightPaintsTheDesignerColoursAndDarkTurnsTheLightFacesDark) {
  const Rgb pale{250, 240, 230};
  const Rgb orange{184, 93, 0};
  for (const Paint use : {Paint::Text, Paint::Face, Paint::Line}) EXPECT_EQ(themed(pale, use, Theme::Light), pale);
  // This bound works together with the one for dark text below: a text above 0.4 on a face below
  // 0.05 reads at more than (0.4 + 0.05) / (0.05 + 0.05) = 4.5, the AA limit.
  EXPECT_LT(relative_luminance(themed(pale, Paint::Face, Theme::Dark)), 0.05) << "an unlisted pale face";
  // The orange has a luminance of about 0.18, so white on it reads at about 1.05 / 0.23, just over
  // 4.5. It needs no darkening.
  EXPECT_EQ(themed(orange, Paint::Face, Theme::Dark), orange) << "a coloured face white text reads on";
  EXPECT_GT(relative_luminance(themed({20, 20, 60}, Paint::Text, Theme::Dark)), 0.4) << "an unlisted dark text";
}

TEST(ThemeTest, TheSettingWinsAndAutoFollowsTheDesktop) {
  struct Case {
    std::string_view setting;
    std::optional<std::uint32_t> desktop;
    Theme shown;
  };
  // Under auto only the desktop value 1 gives Dark; 0, 2, the unlisted 7 and no value at all give
  // Light. The named settings are paired with a desktop that says otherwise, to show that they
  // win.
  const Case cases[] = {
      {"auto", std::nullopt, Theme::Light}, {"auto", 0, Theme::Light},  {"auto", 1, Theme::Dark},
      {"auto", 2, Theme::Light},            {"auto", 7, Theme::Light},  {"light", 1, Theme::Light},
      {"dark", 2, Theme::Dark},             {"dark", std::nullopt, Theme::Dark},
      {"", 1, Theme::Dark},
  };
  for (const Case& c : cases)
    EXPECT_EQ(theme_to_show(c.setting, c.desktop), c.shown)
        << c.setting << " with " << (c.desktop ? std::to_string(*c.desktop) : "no portal");
}

}  // namespace
}  // namespace lirova::ui
