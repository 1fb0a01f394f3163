#include "ui/ui_logic.h"

#include <string_view>

#include "ui/controls.h"
#include "ui/feedback.h"
#include "ui/main_window.h"
#include "ui/menu_about.h"

namespace lirova::ui {
namespace {

namespace mw = main_window;

const Service* service_of_tab(std::string_view control) {
  for (const Service& service : service_table()) {
    if (service.tab == control) return &service;
  }
  return nullptr;
}

}  // namespace

UiLogic::UiLogic(WindowSystem& ws, const Settings& settings, FeedbackStore& feedback_store)
    : ws_(ws), settings_(settings), feedback_store_(feedback_store) {}

void UiLogic::handle(const Event& event) {
  switch (event.window) {
    case WindowId::Main:
      handle_main(event);
      return;
    case WindowId::MenuPopup:
      handle_menu_popup_event(ws_, event);
      return;
    case WindowId::About:
      handle_about_event(ws_, event);
      return;
    case WindowId::Feedback:
      handle_feedback_event(ws_, feedback_store_, event);
      return;
  }
}

void UiLogic::handle_main(const Event& event) {
  const std::string_view control = event.control;
  switch (event.kind) {
    case EventKind::Created:
      if (control.empty()) init_search_state(ws_, search_);
      return;
    case EventKind::Timer:
      if (control == mw::时钟1.name) clock_tick(ws_);
      return;
    case EventKind::KeyPressed:
      if (control == mw::编辑框1.name) search_box_key(ws_, search_, settings_, event.key);
      return;
    case EventKind::FocusIn:
      if (control == mw::编辑框1.name) search_box_focus_in(ws_);
      return;
    case EventKind::FocusOut:
      if (control == mw::编辑框1.name) search_box_focus_out(ws_);
      return;
    case EventKind::LeftPressed:
      if (const Service* service = service_of_tab(control)) select_service(ws_, search_, settings_, *service);
      return;
    case EventKind::DoubleClicked:
      if (control == mw::超级列表框1.name) play_selected(ws_, search_, playback_);
      return;
    case EventKind::Clicked:
      if (control == mw::超级按钮1.name) {
        run_query(ws_, search_, settings_);
      } else if (control == mw::超级按钮2.name) {
        load_more(ws_, search_, settings_);
      } else if (control == mw::超级按钮3.name) {
        download_selected(ws_, search_);
      } else if (control == mw::超级按钮4.name) {
        join_group(ws_, settings_);
      } else if (control == mw::菜单.name) {
        open_menu_popup(ws_);
      } else if (control == mw::最小化.name) {
        minimise_main_window(ws_);
      } else if (control == mw::关闭.name) {
        close_main_window(ws_);
      }
      return;
    case EventKind::AboutToBeDestroyed:
      // Closing ends the request in flight at once.
      if (control.empty()) abandon_search(ws_, search_);
      return;
    case EventKind::Deactivated:
      return;
  }
}

UiLogic::~UiLogic() {
  // Work still running may not come back to a state that is gone.
  if (search_.in_flight) search_.in_flight->cancel();
}

void UiLogic::release_search_state() {
  search_.type_key = Text{};
  search_.selected_url = Text{};
}

}  // namespace lirova::ui
