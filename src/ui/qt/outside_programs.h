// Programs Lirova starts for the user: the browser for a web page and the
// file manager for a folder, through xdg-open. Playback's proxy goes into
// this process's environment (see route_playback_through_proxy), with any
// user name and password in it; these programs get the proxy variables the
// user started Lirova with instead, so that the secret stays here.
#pragma once

#include <QProcessEnvironment>
#include <QUrl>

namespace lirova::ui::qt {

// Notes the proxy variables as they are before playback's proxy replaces
// them; called once, before any thread runs.
void keep_outside_proxy_variables();

// This process's environment with the proxy variables as noted.
QProcessEnvironment outside_environment();

// Opens the address through Qt while the environment holds nothing of
// Lirova's; once playback's proxy is in it, with xdg-open (as Qt would on a
// Linux desktop) in outside_environment(). False when nothing was started.
bool open_outside(const QUrl& address);

}  // namespace lirova::ui::qt
