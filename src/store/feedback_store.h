// The kept database connection of the feedback window.
#pragma once

#include <memory>
#include <string_view>

#include "music/settings.h"
#include "text/text.h"

namespace lirova {

// Both calls may wait on the network for seconds: the window makes them off
// the interface thread. Calls from different threads take turns.
class FeedbackStore {
 public:
  virtual ~FeedbackStore() = default;
  // Opens a connection and keeps it, closing any kept before; false on failure.
  virtual bool connect() = 0;
  // One row into uqur (name, text); false without a kept connection or on
  // failure. A connection the server dropped is made again once.
  virtual bool insert_feedback(const Text& name, const Text& text) = 0;
  // Why the last connect failed where "later" will not help, in the user's
  // words: a missing module ("缺少模块 lirova_mariadb（…）") or a server
  // without a verified encrypted connection. Empty otherwise.
  virtual Text unavailable_text() const { return Text(); }
};

std::unique_ptr<FeedbackStore> make_mariadb_feedback_store(const Settings& settings);

// A host name or address that stays on this machine: localhost, 127.0.0.0/8
// or ::1.
bool is_loopback_host(std::string_view host);
// Whether the connection must be encrypted and the server's certificate
// verified: db_tls "on" or "off" decides; unset, any host but loopback.
bool db_tls_required(const Settings& settings);

}  // namespace lirova
