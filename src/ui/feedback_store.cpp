#include "ui/feedback_store.h"

namespace lirova {
namespace {

class UnavailableStore : public FeedbackStore {
 public:
  bool connect() override { return false; }
  bool insert_feedback(const Text&, const Text&) override { return false; }
};

}  // namespace

std::unique_ptr<FeedbackStore> make_mariadb_feedback_store(const Settings&) {
  return std::make_unique<UnavailableStore>();
}

}  // namespace lirova
