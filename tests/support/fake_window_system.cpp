#include "support/fake_window_system.h"

#include <string_view>

namespace lirova::ui {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kLightGrey{192, 192, 192};

struct DesignControl {
  std::string_view name;
  std::string_view text_utf8;
  int left;
  int height;
  bool visible = true;
  Rgb text_colour = kBlack;
  Rgb line_colour = kBlack;
};

// Main window controls; lefts in window coordinates.
const DesignControl kMainDesign[] = {
    {"透明标签3", "LirovaV2.0", 16, 24, true, kWhite},
    {"透明标签1", "", 232, 32, true, kRed},
    {"超级列表框1", "", 8, 258},
    {"播放器1", "", 7, 32},
    {"百度", "百  度", 648, 24},
    {"虾米", "虾  米", 520, 24},
    {"酷我", "酷  我", 392, 24},
    {"酷狗", "酷  狗", 264, 24},
    {"QQ", "Ｑ  Ｑ", 136, 24},
    {"网易", "网  易", 8, 24},
    {"编辑框1", "", 16, 24},
    {"图片框2", "", 0, 427},
    {"超级按钮4", "加入QQ群", 705, 30, true, kWhite},
    {"超文本浏览框2", "", 456, 24, false},
    {"时钟1", "", 0, 0},
    {"透明标签5", "", 264, 16, true, kGreen},
    {"超级按钮3", "下载", 727, 32, true, kWhite},
    {"透明标签2", "", 0, 24, true, kWhite},  // site line, filled from settings
    {"图片框3", "", 1, 365},
    {"菜单", "", 682, 24},
    {"关闭", "", 744, 24},
    {"最小化", "", 713, 24},
    {"超文本浏览框1", "", 472, 200},
    {"超级按钮2", "加载更多", 8, 24, true, kWhite},
    {"超级按钮1", "查询", 648, 26, true, kWhite},
    {"外形框1", "", 8, 26, true, kBlack, kLightGrey},
};

const DesignControl kMenuPopupDesign[] = {
    {"图片框1", "", 0, 138},
    {"超级按钮1", "关于我们", 0, 46},
    {"超级按钮2", "加入我们", 0, 46},
    {"超级按钮3", "加入我们", 0, 46},
};

const DesignControl kAboutDesign[] = {
    {"图片框1", "", -1, 480},
    {"外形框7", "", -1, 28},
    {"关闭", "×", 223, 25},
    {"透明标签1", "关于", 64, 16},
    {"外形框8", "", -1, 451},
    {"图片框3", "", 84, 80},
    {"透明标签6", "版本号：1.1", -1, 16},
    {"外形框1", "", -1, 30},
    {"透明标签2", "   软件名称：Lirova", 4, 30},
    {"外形框2", "", -1, 30},
    {"透明标签3", "", 4, 30},  // contact line, filled from settings
    {"透明标签7", "点击QQ群立即加入我们 > 电脑登录QQ > 自动打开QQ群页面 > 申请加入.", 9, 32},
    {"外形框4", "", -1, 30},
    {"透明标签5", "    最新动态", 4, 30},
    {"外形框5", "", -1, 30},
    {"透明标签8", "    官网", 4, 30},
    {"外形框6", "", -1, 30},
    {"透明标签9", "    分享资源", 4, 30},
    {"透明标签15", "本资源为论坛发帖/百度云分享文件", 9, 16},
    {"外形框3", "", -1, 30},
    {"透明标签14", "反馈提交", 4, 30},
    {"透明标签11", ">", 223, 20},
    {"透明标签10", ">", 223, 20},
    {"透明标签12", ">", 223, 20},
    {"透明标签13", ">", 223, 20},
    {"透明标签4", ">", 223, 20},
};

const DesignControl kFeedbackDesign[] = {
    {"外形框1", "", -1, 28},
    {"关闭", "×", 484, 25},
    {"标题名称", "意见反馈", 7, 24},
    {"图片框1", "", -1, 226},
    {"图片框2", "", 19, 106},
    {"编辑框4", "请输入反馈信息，内容不得 > 20字。", 27, 90},
    {"图片框3", "", 19, 36},
    {"编辑框3", "匿名", 29, 34},
    {"图片框5", "", 399, 30},
    {"确定", "提交反馈", 400, 28},
    {"外形框2", "", -1, 227},
};

struct DesignWindow {
  const DesignControl* begin;
  const DesignControl* end;
  int left;
  int top;
  int width;
};

DesignWindow design_of(WindowId window) {
  switch (window) {
    case WindowId::Main:
      return {std::begin(kMainDesign), std::end(kMainDesign), 200, 150, 777};
    case WindowId::MenuPopup:
      return {std::begin(kMenuPopupDesign), std::end(kMenuPopupDesign), 50, 50, 134};
    case WindowId::About:
      return {std::begin(kAboutDesign), std::end(kAboutDesign), 50, 50, 248};
    case WindowId::Feedback:
      return {std::begin(kFeedbackDesign), std::end(kFeedbackDesign), 50, 50, 509};
  }
  return {nullptr, nullptr, 0, 0, 0};
}

bool is_tab(WindowId window, std::string_view name) {
  if (window != WindowId::Main) return false;
  for (std::string_view tab : {"网易", "QQ", "酷狗", "酷我", "虾米", "百度"}) {
    if (name == tab) return true;
  }
  return false;
}

const char* window_name(WindowId window) {
  switch (window) {
    case WindowId::Main: return "Main";
    case WindowId::MenuPopup: return "MenuPopup";
    case WindowId::About: return "About";
    case WindowId::Feedback: return "Feedback";
  }
  return "?";
}

}  // namespace

FakeWindowSystem::FakeWindowSystem(Settings settings) : settings_(std::move(settings)) {}

// --- driving events ---

void FakeWindowSystem::send(const Event& event) {
  if (sink_ != nullptr) sink_->handle(event);
}

void FakeWindowSystem::fire(const Event& event) { send(event); }

void FakeWindowSystem::click(Control control) {
  send({EventKind::Clicked, control.window, control.name});
}

void FakeWindowSystem::press(Control control) {
  send({EventKind::LeftPressed, control.window, control.name});
}

void FakeWindowSystem::double_click(Control control) {
  send({EventKind::DoubleClicked, control.window, control.name});
}

void FakeWindowSystem::key(Control control, int key_code) {
  send({EventKind::KeyPressed, control.window, control.name, key_code});
}

void FakeWindowSystem::tick(Control timer) { send({EventKind::Timer, timer.window, timer.name}); }

void FakeWindowSystem::deactivate(WindowId window) {
  if (window_exists(window)) send({EventKind::Deactivated, window, {}});
}

int FakeWindowSystem::run_pending() {
  int ran = 0;
  while (!pending_.empty()) {
    auto callback = std::move(pending_.front());
    pending_.erase(pending_.begin());
    pending_delays_.erase(pending_delays_.begin());
    callback();
    ++ran;
  }
  return ran;
}

void FakeWindowSystem::set_selection(Control list, int row) {
  if (ListState* state = find_list(list)) state->selection = row;
}

void FakeWindowSystem::add_row(Control list, FakeRow row) {
  if (ListState* state = find_list(list)) state->rows.push_back(std::move(row));
}

// --- recorded state ---

FakeControlState* FakeWindowSystem::find(Control control) {
  auto it = controls_.find(ControlKey{control});
  if (it != controls_.end()) return &it->second;
  if (window_exists(control.window)) unknown_controls_.emplace_back(control);
  return nullptr;
}

const FakeControlState* FakeWindowSystem::find(Control control) const {
  auto it = controls_.find(ControlKey{control});
  return it == controls_.end() ? nullptr : &it->second;
}

FakeWindowSystem::ListState* FakeWindowSystem::find_list(Control list) {
  if (find(list) == nullptr) return nullptr;
  return &lists_[ControlKey{list}];
}

const FakeWindowSystem::ListState* FakeWindowSystem::find_list(Control list) const {
  auto it = lists_.find(ControlKey{list});
  return it == lists_.end() ? nullptr : &it->second;
}

bool FakeWindowSystem::has_control(Control control) const { return find(control) != nullptr; }

const FakeControlState& FakeWindowSystem::control(Control control) const {
  static const FakeControlState kNone{};
  const FakeControlState* state = find(control);
  return state != nullptr ? *state : kNone;
}

const FakeWindowState& FakeWindowSystem::window(WindowId window) const {
  static const FakeWindowState kNone{};
  auto it = windows_.find(window);
  return it == windows_.end() ? kNone : it->second;
}

const std::vector<FakeRow>& FakeWindowSystem::rows(Control list) const {
  static const std::vector<FakeRow> kNone;
  const ListState* state = find_list(list);
  return state != nullptr ? state->rows : kNone;
}

bool FakeWindowSystem::has_focus(Control control) const {
  return focus_.has_value() && *focus_ == ControlKey{control};
}

void FakeWindowSystem::log(const char* op, Control control) {
  control_log_.push_back(std::string(op) + " " + std::string(control.name));
}

// --- windows ---

void FakeWindowSystem::load_window(WindowId window) {
  const DesignWindow design = design_of(window);
  window_log_.push_back(std::string("load ") + window_name(window));
  std::optional<WindowId> previous = last_loaded_;

  // A window loaded again starts afresh.
  std::erase_if(controls_, [&](const auto& entry) { return entry.first.window == window; });
  std::erase_if(lists_, [&](const auto& entry) { return entry.first.window == window; });
  windows_[window] = FakeWindowState{true, true, true, false, design.left, design.top, design.width};

  for (const DesignControl* d = design.begin; d != design.end; ++d) {
    FakeControlState state;
    state.text = gbk(d->text_utf8);
    state.visible = d->visible;
    state.text_colour = d->text_colour;
    state.line_colour = d->line_colour;
    state.left = d->left;
    state.height = d->height;
    if (is_tab(window, d->name)) {
      state.tab_style = 0;
      state.tab_colour = kWhite;
    }
    controls_[ControlKey{window, std::string(d->name)}] = state;
  }
  if (window == WindowId::Main) {
    controls_[ControlKey{WindowId::Main, "透明标签2"}].text =
        gbk("    vudariviz") + std::string(14, ' ') + settings_.api_host;
    lists_[ControlKey{WindowId::Main, "超级列表框1"}] = ListState{};
  }
  if (window == WindowId::About) {
    controls_[ControlKey{WindowId::About, "透明标签3"}].text = gbk("   QQ：") + settings_.contact_number;
  }

  last_loaded_ = window;
  send({EventKind::Created, window, {}});
  if (deactivate_on_load_ && previous.has_value() && *previous != window) deactivate(*previous);
}

void FakeWindowSystem::destroy_window(WindowId window) {
  if (!window_exists(window)) return;
  window_log_.push_back(std::string("destroy ") + window_name(window));
  send({EventKind::AboutToBeDestroyed, window, {}});
  if (!window_exists(window)) return;  // the handler destroyed it already
  std::erase_if(controls_, [&](const auto& entry) { return entry.first.window == window; });
  std::erase_if(lists_, [&](const auto& entry) { return entry.first.window == window; });
  windows_[window].exists = false;
  windows_[window].visible = false;
  if (focus_.has_value() && focus_->window == window) focus_.reset();
  if (window == WindowId::Main) event_loop_ended_ = true;
}

bool FakeWindowSystem::window_exists(WindowId window) const { return this->window(window).exists; }

void FakeWindowSystem::set_window_visible(WindowId window, bool visible) {
  window_log_.push_back(std::string(visible ? "show " : "hide ") + window_name(window));
  if (window_exists(window)) windows_[window].visible = visible;
}

void FakeWindowSystem::set_window_enabled(WindowId window, bool enabled) {
  window_log_.push_back(std::string(enabled ? "enable " : "disable ") + window_name(window));
  if (window_exists(window)) windows_[window].enabled = enabled;
}

void FakeWindowSystem::minimise_window(WindowId window) {
  window_log_.push_back(std::string("minimise ") + window_name(window));
  if (window_exists(window)) windows_[window].minimised = true;
}

int FakeWindowSystem::window_left(WindowId window) const { return this->window(window).left; }
int FakeWindowSystem::window_top(WindowId window) const { return this->window(window).top; }
int FakeWindowSystem::window_width(WindowId window) const { return this->window(window).width; }

void FakeWindowSystem::set_window_left(WindowId window, int left) {
  window_log_.push_back(std::string("left ") + window_name(window) + " " + std::to_string(left));
  if (window_exists(window)) windows_[window].left = left;
}

void FakeWindowSystem::set_window_top(WindowId window, int top) {
  window_log_.push_back(std::string("top ") + window_name(window) + " " + std::to_string(top));
  if (window_exists(window)) windows_[window].top = top;
}

// --- controls ---

int FakeWindowSystem::control_left(Control control) const {
  const FakeControlState* state = find(control);
  return state != nullptr ? state->left : 0;
}

void FakeWindowSystem::set_control_height(Control control, int height) {
  log("height", control);
  if (FakeControlState* state = find(control)) state->height = height;
}

void FakeWindowSystem::set_visible(Control control, bool visible) {
  log("visible", control);
  if (FakeControlState* state = find(control)) state->visible = visible;
}

bool FakeWindowSystem::is_visible(Control control) const {
  const FakeControlState* state = find(control);
  return state != nullptr && state->visible;
}

void FakeWindowSystem::set_enabled(Control control, bool enabled) {
  log("enabled", control);
  if (FakeControlState* state = find(control)) state->enabled = enabled;
}

void FakeWindowSystem::set_focus(Control control) {
  log("focus", control);
  if (find(control) == nullptr) return;
  const ControlKey target{control};
  if (focus_ == target) return;
  const std::optional<ControlKey> previous = focus_;
  focus_ = target;
  focus_history_.push_back(target);
  if (previous.has_value()) send({EventKind::FocusOut, previous->window, previous->name});
  send({EventKind::FocusIn, target.window, target.name});
}

Text FakeWindowSystem::text(Control control) const {
  const FakeControlState* state = find(control);
  return state != nullptr ? state->text : Text{};
}

void FakeWindowSystem::set_text(Control control, const Text& text) {
  log("text", control);
  if (FakeControlState* state = find(control)) state->text = text;
}

void FakeWindowSystem::set_text_colour(Control control, Rgb colour) {
  log("text_colour", control);
  if (FakeControlState* state = find(control)) state->text_colour = colour;
}

void FakeWindowSystem::set_line_colour(Control control, Rgb colour) {
  log("line_colour", control);
  if (FakeControlState* state = find(control)) state->line_colour = colour;
}

void FakeWindowSystem::set_tab_style(Control control, int style) {
  log("tab_style", control);
  if (FakeControlState* state = find(control)) state->tab_style = style;
}

void FakeWindowSystem::set_tab_colour(Control control, Rgb colour) {
  log("tab_colour", control);
  if (FakeControlState* state = find(control)) state->tab_colour = colour;
}

// --- list view ---

void FakeWindowSystem::list_delete_all(Control list) {
  log("delete_all", list);
  if (ListState* state = find_list(list)) *state = ListState{};
}

int FakeWindowSystem::list_append_row(Control list) {
  ListState* state = find_list(list);
  if (state == nullptr) return -1;
  state->rows.emplace_back();
  return static_cast<int>(state->rows.size()) - 1;
}

void FakeWindowSystem::list_set_cell(Control list, int row, int column, const Text& text) {
  ListState* state = find_list(list);
  if (state == nullptr || row < 0 || row >= static_cast<int>(state->rows.size()) || column < 0 ||
      column > 3) {
    return;
  }
  state->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
}

Text FakeWindowSystem::list_cell(Control list, int row, int column) const {
  const ListState* state = find_list(list);
  if (state == nullptr || row < 0 || row >= static_cast<int>(state->rows.size()) || column < 0 ||
      column > 3) {
    return {};
  }
  return state->rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

int FakeWindowSystem::list_row_count(Control list) const {
  const ListState* state = find_list(list);
  return state != nullptr ? static_cast<int>(state->rows.size()) : 0;
}

int FakeWindowSystem::list_selection(Control list) const {
  const ListState* state = find_list(list);
  return state != nullptr ? state->selection : -1;
}

// --- everything else ---

void FakeWindowSystem::message_box(const Text& text) {
  message_boxes_.push_back(text);
  if (on_message_box) on_message_box(text);
}

void FakeWindowSystem::set_clipboard(const Text& text) { clipboard_ = text; }

void FakeWindowSystem::player_set_url(Control player, const Text& url) {
  log("player_url", player);
  if (FakeControlState* state = find(player)) state->player_url = url;
}

void FakeWindowSystem::download(Control web_view, const Text& url, const Text& suggested_name) {
  downloads_.push_back(FakeDownload{ControlKey{web_view}, url, suggested_name});
}

void FakeWindowSystem::open_in_browser(const Text& url) { browser_opens_.push_back(url); }

void FakeWindowSystem::run_later(int ms, std::function<void()> callback) {
  pending_.push_back(std::move(callback));
  pending_delays_.push_back(ms);
}

}  // namespace lirova::ui
