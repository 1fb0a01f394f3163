// Site- and installation-specific values, obtained once at start and read-only
// afterwards. Texts are GBK Text.
#pragma once

#include "text/text.h"

namespace lirova {

struct Settings {
  Text api_url;
  Text api_host;
  Text api_origin;
  Text api_referer;
  Text group_join_url;
  Text contact_number;
  Text db_host = "127.0.0.1";
  int db_port = 3306;
  Text db_user = "root";
  Text db_password;  // never logged or shown
  Text db_name = "book";
  // "on": the feedback connection is encrypted and the server's certificate
  // verified, or there is none; "off": plain. Empty: on for any db_host but
  // a loopback one.
  Text db_tls;
  // Proxy for searches, downloads and playback: an http://, https:// or
  // socks5:// URL; empty for direct connections.
  Text proxy;
  // "off": a song whose stream will not play stops play, as it always did;
  // else (empty, "on") its copy on another service is played instead.
  Text switch_service;
  // A download larger than this many MiB stops (an endless one would fill
  // the disk).
  int max_download_mb = 2048;
  // "on": the window's close button hides it to the tray and the music goes
  // on (where the desktop has a tray); empty or "off": closing quits.
  Text close_to_tray;
  // Where in the chosen folder a download goes: {singer}, {title} and
  // {service} filled in; a '/' starts a sub-folder.
  Text download_name_template = "{singer} - {title}";
  int download_concurrency = 2;     // transfers at once
  int download_host_gap_ms = 1000;  // between two starts to one host
  int download_tries = 5;           // tries of a transient failure, the first included
  // "manual": downloads left unfinished by the last run wait, paused, until
  // resumed; else (empty, "auto") they go on by themselves.
  Text download_resume;
  // Songs the play history keeps, the newest; 0 keeps every one.
  int history_size = 10000;
  // "auto" follows the desktop's colour scheme; "light" or "dark" is fixed.
  Text theme = "auto";
  // The interface's size in percent (100, 125, 150 or 200), on top of the
  // desktop's own scale; it takes effect at the next start.
  int interface_size = 100;
  // "off": no desktop notifications; else (empty, "on") they are shown.
  Text notifications = "on";
};

inline bool resumes_downloads_on_start(const Settings& settings) { return settings.download_resume != "manual"; }

inline bool closes_to_tray(const Settings& settings) { return settings.close_to_tray == "on"; }

inline bool shows_notifications(const Settings& settings) { return settings.notifications != "off"; }

}  // namespace lirova
