/*
 * Loads a folder of mustache templates and renders them with JSON values. load() fills parsed_ and
 * partials_, which render() then reads without a lock, so loading must be over before other
 * threads render. render_once() puts a cache of finished pages in front of render(), guarded by
 * its own mutex.
 */
#include "web/http/templates.h"

#include <fstream>
#include <kainjow/mustache.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace web {

namespace mustache = kainjow::mustache;

struct Templates::Parsed {
  mustache::mustache tpl;
  explicit Parsed(const std::string& text) : tpl(text) {}
};

namespace {

// Converts recursively. Null becomes false, so a section on it is skipped and an inverted one is
// shown. Integers reach the default case and become their JSON text, 42 giving "42", while floats
// go through format_double.
mustache::data to_data(const Json& j) {
  switch (j.type()) {
    case Json::value_t::object: {
      mustache::data d{mustache::data::type::object};
      for (auto it = j.begin(); it != j.end(); ++it) d.set(it.key(), to_data(it.value()));
      return d;
    }
    case Json::value_t::array: {
      mustache::data d{mustache::data::type::list};
      for (const auto& v : j) d.push_back(to_data(v));
      return d;
    }
    case Json::value_t::string: return mustache::data{j.get<std::string>()};
    case Json::value_t::boolean: return mustache::data{j.get<bool>()};
    case Json::value_t::null: return mustache::data{false};
    case Json::value_t::number_float: return mustache::data{format_double(j.get<double>())};
    default: return mustache::data{j.dump()};
  }
}

}  // namespace

Templates::Templates() = default;
Templates::~Templates() = default;

void Templates::load(const std::filesystem::path& folder) {
  parsed_.clear();
  partials_.clear();
  {
    std::lock_guard<std::mutex> lock(rendered_->m);
    rendered_->pages.clear();
  }
  // Without the folder the set stays empty, and each later render() throws for a missing template.
  if (!std::filesystem::is_directory(folder)) return;
  // All texts are read before any is checked, since the directory order is unspecified and a page
  // may come before the partial it names.
  std::map<std::filesystem::path, std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".html") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    texts[entry.path()] = text.str();
    std::string stem = entry.path().stem().string();
    if (stem.starts_with("_")) partials_[stem] = text.str();
  }
  // A missing partial would render as nothing: a page without its body.
  static const std::regex partial_tag(R"(\{\{>\s*([^\s}]+)\s*\}\})");
  for (const auto& [path, text] : texts) {
    auto p = std::make_shared<Parsed>(text);
    if (!p->tpl.is_valid()) throw std::runtime_error("template " + path.string() + ": " + p->tpl.error_message());
    // In "{{> _nav}}" the group captures "_nav", which must be the stem of a file read above. A
    // name without the leading underscore is never found, because only such stems are kept as
    // partials.
    for (std::sregex_iterator it(text.begin(), text.end(), partial_tag), end; it != end; ++it)
      if (!partials_.count((*it)[1].str()))
        throw std::runtime_error("template " + path.string() + ": no partial " + (*it)[1].str());
    // The key keeps the extension, so callers ask for "page.html", not "page".
    parsed_[path.filename().string()] = std::move(p);
  }
}

std::string Templates::render_once(const std::string& name, const std::string& key,
                                   const std::function<Json()>& values) const {
  {
    std::lock_guard<std::mutex> lock(rendered_->m);
    auto it = rendered_->pages.find(name);
    if (it != rendered_->pages.end() && it->second.key == key) return it->second.page;
  }
  // The lock is not held while rendering, so a slow page does not hold up the others. Two threads
  // that miss together both render, and the later one's page stays.
  std::string page = render(name, values());
  std::lock_guard<std::mutex> lock(rendered_->m);
  rendered_->pages[name] = {key, page};
  return page;
}

std::string Templates::render(const std::string& name, const Json& values) const {
  auto it = parsed_.find(name);
  if (it == parsed_.end()) throw std::runtime_error("missing template " + name);
  mustache::data data = to_data(values);
  // Partials are looked up like values, so they can only be added to an object. Each lambda refers
  // to text in partials_, which outlives this call.
  if (data.is_object())
    for (const auto& [partial, text] : partials_) data.set(partial, mustache::partial{[&text = text] { return text; }});
  // render() is not const in the library but keeps no state for valid
  // templates: a partial is parsed anew where it is used (all were parsed
  // once at load), so one parsed template serves every thread.
  return it->second->tpl.render(data);
}

}  // namespace web
