// What the firewall's answers make of the phones' way in: the networks in
// use, whether their firewall is on, and the rules that take the program or
// its port; and the rule the window's button asks netsh for.
#include "base/firewall.h"

#include <gtest/gtest.h>

namespace {

// One bit for each kind of network, so that several can be joined in one number: DOMAIN_NET |
// PRIVATE_NET is 3. ALL_NETS has all 31 lower bits set and meets each of them.
constexpr long DOMAIN_NET = 1, PRIVATE_NET = 2, PUBLIC_NET = 4, ALL_NETS = 0x7fffffff;
// 6 and 17 are the IP protocol numbers. 256 does not fit the eight bits of that field, so it
// cannot be mistaken for a protocol.
constexpr long TCP = 6, UDP = 17, ANY = 256;
// The blank and the percent sign are there on purpose: the path must come through the comparison
// and the netsh arguments unchanged.
const std::filesystem::path PROGRAM = L"C:\\Shop 100%\\PrinterProgram\\Corvanta.exe";

// A rule that is enabled, inbound and allowing. An empty application or port list leaves the rule
// open to every program or every port.
FirewallRule allow_rule(long profiles, std::wstring application, std::wstring ports = L"", long protocol = ANY) {
  return {true, true, true, profiles, protocol, std::move(application), std::move(ports)};
}

TEST(Firewall, TheNetworksInUseAndTheRulesForTheProgramOrItsPort) {
  const std::wstring program = PROGRAM.wstring();
  // Each of these three differs from the rule that lets the program in by a single field, so a
  // blocked answer can only come from that field.
  FirewallRule disabled = allow_rule(PRIVATE_NET, program);
  disabled.enabled = false;
  FirewallRule outbound = allow_rule(PRIVATE_NET, program);
  outbound.inbound = false;
  FirewallRule blocking = allow_rule(PRIVATE_NET, program);
  blocking.allow = false;
  // A policy holds the networks in use, those of them with the firewall on, and the rules. One
  // network in use that has no firewall, or has a rule that fits, is enough for allowed; if none
  // has, the answer is blocked. With no network in use there is nothing to judge, hence unknown.
  const struct {
    const char* name;
    FirewallPolicy policy;
    FirewallAnswer answer;
  } cases[] = {
      {"no network in use", {0, 0, {}}, FirewallAnswer::unknown},
      {"firewall on, no rule", {PRIVATE_NET, PRIVATE_NET, {}}, FirewallAnswer::blocked},
      {"firewall off", {PRIVATE_NET, 0, {}}, FirewallAnswer::allowed},
      {"the setup's rule", {PRIVATE_NET, PRIVATE_NET, {allow_rule(PRIVATE_NET, program)}}, FirewallAnswer::allowed},
      {"the path in other letters",
       {PRIVATE_NET, PRIVATE_NET, {allow_rule(PRIVATE_NET, L"c:\\SHOP 100%\\printerprogram\\corvanta.EXE")}},
       FirewallAnswer::allowed},
      {"every network", {PUBLIC_NET, PUBLIC_NET, {allow_rule(ALL_NETS, program)}}, FirewallAnswer::allowed},
      {"disabled", {PRIVATE_NET, PRIVATE_NET, {disabled}}, FirewallAnswer::blocked},
      {"outbound", {PRIVATE_NET, PRIVATE_NET, {outbound}}, FirewallAnswer::blocked},
      {"a block rule", {PRIVATE_NET, PRIVATE_NET, {blocking}}, FirewallAnswer::blocked},
      {"another program",
       {PRIVATE_NET, PRIVATE_NET, {allow_rule(PRIVATE_NET, L"C:\\Shop 100%\\PreviousProgram\\Corvanta.exe")}},
       FirewallAnswer::blocked},
      {"a private rule on a public network",
       {PUBLIC_NET, PUBLIC_NET, {allow_rule(PRIVATE_NET, program)}},
       FirewallAnswer::blocked},
      {"the program on another port",
       {PRIVATE_NET, PRIVATE_NET, {allow_rule(PRIVATE_NET, program, L"8080", TCP)}},
       FirewallAnswer::blocked},
      {"the port for every program",
       {PRIVATE_NET, PRIVATE_NET, {allow_rule(PRIVATE_NET, L"", L"5000", TCP)}},
       FirewallAnswer::allowed},
      {"the port in a range",
       {PRIVATE_NET, PRIVATE_NET, {allow_rule(PRIVATE_NET, L"", L"80, 4000-6000", TCP)}},
       FirewallAnswer::allowed},
      {"the port over UDP",
       {PRIVATE_NET, PRIVATE_NET, {allow_rule(PRIVATE_NET, L"", L"5000", UDP)}},
       FirewallAnswer::blocked},
      {"other ports",
       {PRIVATE_NET, PRIVATE_NET, {allow_rule(PRIVATE_NET, L"", L"80,5001-5010", TCP)}},
       FirewallAnswer::blocked},
      // Two networks: the phones may be on the one that lets them in.
      {"one of two without a firewall", {PRIVATE_NET | PUBLIC_NET, PRIVATE_NET, {}}, FirewallAnswer::allowed},
      {"one of two with the rule",
       {DOMAIN_NET | PRIVATE_NET, DOMAIN_NET | PRIVATE_NET, {allow_rule(PRIVATE_NET, program)}},
       FirewallAnswer::allowed},
      {"neither of two",
       {DOMAIN_NET | PUBLIC_NET, DOMAIN_NET | PUBLIC_NET, {allow_rule(PRIVATE_NET, program)}},
       FirewallAnswer::blocked},
  };
  // Port 5000 is asked for throughout: "80, 4000-6000" contains it, "80,5001-5010" misses it by
  // one.
  for (const auto& c : cases) EXPECT_EQ(inbound_answer(c.policy, PROGRAM, 5000), c.answer) << c.name;
}

// The list is taken entry by entry between the commas, blanks around an entry ignored. Ranges
// include both ends, so 5000-5000 takes the port, and a reversed range takes nothing. An entry
// must match as a whole: 50000 and 5000x do not count as 5000. An empty list takes every port, but
// the empty entry in "80,,5000" does no harm to the others.
TEST(Firewall, RulePortLists) {
  const struct {
    const wchar_t* ports;
    bool takes;
  } cases[] = {
      {L"", true},          {L"*", true},         {L"5000", true},    {L" 5000 ", true},   {L"80,5000", true},
      {L"4000-6000", true}, {L"5000-5000", true}, {L"80,443", false}, {L"5001", false},    {L"6000-4000", false},
      {L"50000", false},    {L"RPC", false},      {L"5000x", false},  {L"80,,5000", true}, {L"-5000", false},
  };
  // A narrow stream cannot print wide text; the path converts it for the failure message.
  for (const auto& c : cases) EXPECT_EQ(rule_ports_take(c.ports, 5000), c.takes) << std::filesystem::path(c.ports);
}

TEST(Firewall, TheButtonsRuleIsTheSetups) {
  // The path needs its quotes because of the blank in it. The rule is for private networks only,
  // so by the cases above it does not open a public one.
  EXPECT_EQ(firewall_rule_arguments(PROGRAM),
            L"advfirewall firewall add rule name=\"Corvanta\" dir=in action=allow "
            L"program=\"C:\\Shop 100%\\PrinterProgram\\Corvanta.exe\" enable=yes profile=private");
}

}  // namespace
