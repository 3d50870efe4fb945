// A small in-process publish-subscribe channel: the update download publishes
// its progress on the topic "update" and the window listens. Listeners run on
// the publishing thread; one that touches the window hands the message to the
// GUI thread itself.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace update {

inline constexpr const char* UPDATE_TOPIC = "update";
// The last message of a download that was unpacked.
inline constexpr const char* END_MESSAGE = "end";

class Channel {
 public:
  using Listener = std::function<void(const std::string& message)>;

  // Returns an id for unsubscribe.
  int subscribe(const std::string& topic, Listener listener);
  void unsubscribe(int id);
  // Calls every listener of the topic, in the order they subscribed.
  void publish(const std::string& topic, const std::string& message) const;

 private:
  struct Entry {
    std::string topic;
    Listener listener;
  };
  mutable std::mutex m_;
  int next_id_ = 1;
  std::map<int, Entry> entries_;
};

// The process's channel.
Channel& channel();

}  // namespace update
