#include "update/update_channel.h"

#include <vector>

namespace update {

int Channel::subscribe(const std::string& topic, Listener listener) {
  std::lock_guard lock(m_);
  int id = next_id_++;
  entries_.emplace(id, Entry{topic, std::move(listener)});
  return id;
}

void Channel::unsubscribe(int id) {
  std::lock_guard lock(m_);
  entries_.erase(id);
}

void Channel::publish(const std::string& topic, const std::string& message) const {
  // Listeners are called outside the lock so that one may subscribe or
  // unsubscribe without deadlocking.
  std::vector<Listener> listeners;
  {
    std::lock_guard lock(m_);
    for (const auto& [id, entry] : entries_)
      if (entry.topic == topic) listeners.push_back(entry.listener);
  }
  for (const auto& listener : listeners) listener(message);
}

Channel& channel() {
  static Channel instance;
  return instance;
}

}  // namespace update
