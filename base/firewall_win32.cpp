/*
 * Reads the Windows firewall's state over COM into plain structs, leaves the verdict to
 * inbound_answer, and adds the rule by running netsh as administrator. A test answer, when given,
 * comes before the real firewall. Reading is all or nothing: one failed call gives up the whole
 * policy and the answer becomes unknown, because a rule left out could turn allowed into blocked.
 * COM pointers and the COM start are held by small scope types, so that early returns release
 * them.
 */
#include "base/firewall.h"

// clang-format off
#include <windows.h>
#include <netfw.h>
#include <oleauto.h>
#include <shellapi.h>
// clang-format on

#include <fstream>
#include <optional>

namespace {

// Set by the tests under wine, whose firewall answers nothing: the file it
// names holds "blocked" or "allowed".
const wchar_t* const TEST_ANSWER = L"CORVANTA_TEST_FIREWALL";
// Where the setup notes a rule, so that its uninstaller removes it.
const wchar_t* const UNINSTALL_KEY = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Corvanta";
constexpr DWORD NETSH_WAIT_MS = 60000;

// Owns one COM reference and releases it at the end of its scope. Copying is forbidden because two
// owners would release the same reference twice.
template <typename T>
struct Com {
  T* p = nullptr;
  Com() = default;
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  ~Com() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  // Gives the address of the raw pointer to be filled. It must still be null, since a pointer
  // already held would be overwritten without a release.
  void** out() { return reinterpret_cast<void**>(&p); }
};

struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  ComScope() = default;
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  // RPC_E_CHANGED_MODE: the thread's own COM serves as it is.
  ~ComScope() {
    // S_FALSE, COM already started on this thread, counts as success and needs its own matching
    // CoUninitialize; a failed start must not be undone.
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

// The text of a BSTR, freed; rules keep "%ProgramFiles%"-style paths.
std::wstring taken(BSTR text, bool expand = false) {
  std::wstring s = text ? std::wstring(text, SysStringLen(text)) : L"";
  SysFreeString(text);
  if (!expand || s.find(L'%') == std::wstring::npos) return s;
  DWORD n = ExpandEnvironmentStringsW(s.c_str(), nullptr, 0);
  if (n == 0) return s;
  std::wstring out(n, L'\0');
  // The count returned includes the closing null, which a wstring does not hold: for a result of 4
  // characters it is 5, and 4 are kept.
  out.resize(ExpandEnvironmentStringsW(s.c_str(), out.data(), n) - 1);
  return out;
}

// nullopt means the rule could not be read. A rule that cannot let a phone in still comes back as
// a value, with its remaining fields at their defaults.
std::optional<FirewallRule> rule_of(INetFwRule* rule) {
  FirewallRule r;
  VARIANT_BOOL enabled = VARIANT_FALSE;
  NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_OUT;
  NET_FW_ACTION action = NET_FW_ACTION_BLOCK;
  if (FAILED(rule->get_Enabled(&enabled)) || FAILED(rule->get_Direction(&direction)) ||
      FAILED(rule->get_Action(&action)))
    return std::nullopt;
  r.enabled = enabled != VARIANT_FALSE;
  r.inbound = direction == NET_FW_RULE_DIR_IN;
  r.allow = action == NET_FW_ACTION_ALLOW;
  // A PC has hundreds of rules: the rest only of those that can let a phone in.
  if (!r.enabled || !r.inbound || !r.allow) return r;
  BSTR application = nullptr, ports = nullptr;
  bool read = SUCCEEDED(rule->get_Profiles(&r.profiles)) && SUCCEEDED(rule->get_Protocol(&r.protocol)) &&
              SUCCEEDED(rule->get_ApplicationName(&application)) && SUCCEEDED(rule->get_LocalPorts(&ports));
  // Both strings are taken before the result is checked, so that a name already read is freed when
  // the ports fail. One never read is still null and becomes empty text.
  r.application = taken(application, true);
  r.local_ports = taken(ports);
  if (!read) return std::nullopt;
  return r;
}

std::optional<FirewallPolicy> read_policy() {
  // Declared before the COM pointers, so it is destroyed after them: they must be released while
  // COM is still running.
  ComScope com;
  Com<INetFwPolicy2> policy;
  if (FAILED(CoCreateInstance(__uuidof(NetFwPolicy2), nullptr, CLSCTX_INPROC_SERVER, __uuidof(INetFwPolicy2),
                              policy.out())))
    return std::nullopt;
  FirewallPolicy answer;
  if (FAILED(policy->get_CurrentProfileTypes(&answer.current_profiles))) return std::nullopt;
  for (long bit : {NET_FW_PROFILE2_DOMAIN, NET_FW_PROFILE2_PRIVATE, NET_FW_PROFILE2_PUBLIC}) {
    if (!(answer.current_profiles & bit)) continue;
    VARIANT_BOOL on = VARIANT_FALSE;
    if (FAILED(policy->get_FirewallEnabled(static_cast<NET_FW_PROFILE_TYPE2>(bit), &on))) return std::nullopt;
    if (on != VARIANT_FALSE) answer.firewall_on |= bit;
  }
  Com<INetFwRules> rules;
  Com<IUnknown> list;
  Com<IEnumVARIANT> items;
  if (FAILED(policy->get_Rules(&rules.p)) || FAILED(rules->get__NewEnum(&list.p)) || !list.p ||
      FAILED(list->QueryInterface(__uuidof(IEnumVARIANT), items.out())))
    return std::nullopt;
  for (;;) {
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    HRESULT next = items->Next(1, &item, &fetched);
    // S_FALSE is the normal end of the list, not an error. FAILED does not catch it, so it is
    // tested first.
    if (next == S_FALSE || (next == S_OK && fetched == 0)) break;
    if (FAILED(next)) return std::nullopt;
    Com<INetFwRule> rule;
    HRESULT hr = item.vt == VT_DISPATCH && item.pdispVal
                     ? item.pdispVal->QueryInterface(__uuidof(INetFwRule), rule.out())
                     : E_NOINTERFACE;
    // QueryInterface took a reference of its own, so the rule outlives the cleared item.
    VariantClear(&item);
    if (FAILED(hr)) return std::nullopt;
    auto r = rule_of(rule.p);
    if (!r) return std::nullopt;
    answer.rules.push_back(std::move(*r));
  }
  return answer;
}

std::optional<FirewallAnswer> test_answer() {
  wchar_t file[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(TEST_ANSWER, file, MAX_PATH);
  // A result of MAX_PATH or more is the size needed, and the buffer then holds no usable name.
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  std::string word;
  std::ifstream(file) >> word;
  if (word == "blocked") return FirewallAnswer::blocked;
  if (word == "allowed") return FirewallAnswer::allowed;
  // A file that cannot be opened leaves the word empty and ends here too.
  return FirewallAnswer::unknown;
}

}  // namespace

FirewallAnswer phones_blocked_by_firewall(const std::filesystem::path& program, int port) {
  if (auto given = test_answer()) return *given;
  auto policy = read_policy();
  return policy ? inbound_answer(*policy, program, port) : FirewallAnswer::unknown;
}

bool allow_phones_through_firewall(const std::filesystem::path& program) {
  wchar_t system[MAX_PATH];
  UINT n = GetSystemDirectoryW(system, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return false;
  const std::wstring netsh = std::wstring(system, n) + L"\\netsh.exe";
  const std::wstring arguments = firewall_rule_arguments(program);
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof run;
  // The first flag hands back the process handle that the wait below needs; the last keeps error
  // boxes off the screen.
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  run.lpVerb = L"runas";  // the one step that needs an administrator
  run.lpFile = netsh.c_str();
  run.lpParameters = arguments.c_str();
  run.nShow = SW_HIDE;
  // Refused at the system's prompt: ERROR_CANCELLED, nothing changed.
  if (!ShellExecuteExW(&run) || !run.hProcess) return false;
  DWORD status = 1;
  // A wait that runs out counts as failure, as does an exit code that cannot be read; only netsh's
  // own 0 is success.
  if (WaitForSingleObject(run.hProcess, NETSH_WAIT_MS) != WAIT_OBJECT_0 || !GetExitCodeProcess(run.hProcess, &status))
    status = 1;
  CloseHandle(run.hProcess);
  if (status != 0) return false;
  // An installed program's uninstaller then removes the rule too.
  HKEY key;
  // The key is opened, never created, so a copy without an uninstall entry skips the note. The
  // rule is in place by then, and the result stays true either way.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, UNINSTALL_KEY, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
    const DWORD one = 1;
    RegSetValueExW(key, L"FirewallRule", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
  }
  return true;
}
