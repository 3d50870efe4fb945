/*
 * Decides from a policy already read whether a phone can reach the program, without asking the
 * system itself. The profiles in use are gone through one by one, each rule is tested for state,
 * protocol, program and port, and the first way in settles the answer.
 */
#include "base/firewall.h"

#include <cwctype>

namespace {

constexpr long PROTOCOL_TCP = 6;
constexpr long PROTOCOL_ANY = 256;

bool same_path(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// A whole number of the port list; -1 for anything else.
long port_number(const std::wstring& text) {
  // Five digits are enough for 65535 and keep the sum at 99999 or less, so it cannot overflow.
  if (text.empty() || text.size() > 5) return -1;
  long n = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return -1;
    n = n * 10 + (c - L'0');
  }
  return n;
}

std::wstring trimmed(const std::wstring& text) {
  std::size_t from = text.find_first_not_of(L' ');
  if (from == std::wstring::npos) return L"";
  return text.substr(from, text.find_last_not_of(L' ') - from + 1);
}

bool takes(const FirewallRule& rule, const std::filesystem::path& program, int port) {
  if (!rule.enabled || !rule.inbound || !rule.allow) return false;
  if (rule.protocol != PROTOCOL_TCP && rule.protocol != PROTOCOL_ANY) return false;
  // An empty application applies to every program, so the path is compared only when the rule
  // names one.
  if (!rule.application.empty() && !same_path(rule.application, program.wstring())) return false;
  return rule_ports_take(rule.local_ports, port);
}

}  // namespace

bool rule_ports_take(const std::wstring& ports, int port) {
  if (std::wstring all = trimmed(ports); all.empty() || all == L"*") return true;
  std::size_t from = 0;
  while (from <= ports.size()) {
    std::size_t comma = ports.find(L',', from);
    std::wstring item = trimmed(ports.substr(from, comma == std::wstring::npos ? std::wstring::npos : comma - from));
    std::size_t dash = item.find(L'-');
    long low = port_number(trimmed(item.substr(0, dash)));
    // A single port becomes a range with equal ends. For "80,5000-5010" and port 5005, the first
    // item gives 80 to 80 and misses, the second 5000 to 5010 and matches.
    long high = dash == std::wstring::npos ? low : port_number(trimmed(item.substr(dash + 1)));
    // An item that is not a number, such as a keyword, gives -1 and matches no port; the items
    // after it are still tried.
    if (low >= 0 && high >= 0 && low <= port && port <= high) return true;
    if (comma == std::wstring::npos) break;
    from = comma + 1;
  }
  return false;
}

FirewallAnswer inbound_answer(const FirewallPolicy& policy, const std::filesystem::path& program, int port) {
  if (policy.current_profiles == 0) return FirewallAnswer::unknown;
  for (long bit = 1; bit != 0 && bit <= policy.current_profiles; bit <<= 1) {
    if (!(policy.current_profiles & bit)) continue;
    // With profiles 6 in use and the firewall on for 2 only, bit 2 is decided by its rules, and
    // bit 4 answers allowed at once.
    if (!(policy.firewall_on & bit)) return FirewallAnswer::allowed;
    for (const FirewallRule& rule : policy.rules)
      if ((rule.profiles & bit) && takes(rule, program, port)) return FirewallAnswer::allowed;
  }
  return FirewallAnswer::blocked;
}

std::wstring firewall_rule_arguments(const std::filesystem::path& program) {
  return L"advfirewall firewall add rule name=\"Corvanta\" dir=in action=allow program=\"" + program.wstring() +
         L"\" enable=yes profile=private";
}
