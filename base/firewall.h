// Whether Windows' firewall keeps the phones out of the program, and the
// owner's way to let them in: the same inbound rule the setup adds.
// Elsewhere the answer is always "unknown" and nothing is added.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

enum class FirewallAnswer { allowed, blocked, unknown };

// One inbound or outbound rule as the firewall lists it.
struct FirewallRule {
  bool enabled = false;
  bool inbound = false;
  bool allow = false;
  long profiles = 0;         // NET_FW_PROFILE2_* bits
  long protocol = 0;         // 6 TCP, 256 any
  std::wstring application;  // empty: every program
  std::wstring local_ports;  // "5000", "80,5000-5010", "*" or empty
};

// What the firewall says: the network profiles in use (NET_FW_PROFILE2_*
// bits), those of them whose firewall is on, and the rules.
struct FirewallPolicy {
  long current_profiles = 0;
  long firewall_on = 0;
  std::vector<FirewallRule> rules;
};

// Blocked only when every network in use has the firewall on and no enabled
// inbound allow rule of that network takes `program` (same path, any case)
// or the TCP port `port`; a network without a firewall, or with such a
// rule, may be the one the phones are on.
FirewallAnswer inbound_answer(const FirewallPolicy& policy, const std::filesystem::path& program, int port);

// Whether a rule's local ports ("*", "80,5000-5010", empty) take `port`.
bool rule_ports_take(const std::wstring& ports, int port);

// netsh's arguments that add the rule for `program`: inbound, allowed, on
// private networks, as the setup adds it.
std::wstring firewall_rule_arguments(const std::filesystem::path& program);

// Asks the system's firewall (platform code). Anything that fails to answer
// is "unknown".
FirewallAnswer phones_blocked_by_firewall(const std::filesystem::path& program, int port);

// Adds the rule with administrator rights (the system asks the owner);
// true when netsh added it.
bool allow_phones_through_firewall(const std::filesystem::path& program);
