// Page templates (mustache), parsed once at start and rendered per request.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "web/http/json_writer.h"

namespace web {

class Templates {
 public:
  Templates();
  ~Templates();
  // Parses every .html file of the folder; a template that does not parse,
  // or names a partial that is not there, throws, naming the file. Files
  // whose names begin with "_" are partials: {{> _name}} takes in
  // _name.html, rendered with the values of the page that takes it in.
  void load(const std::filesystem::path& folder);
  // Throws when the template is missing (the request then ends with 500).
  std::string render(const std::string& name, const Json& values) const;
  // A page that depends on nothing but `key`: rendered with values() once,
  // then returned as it is until the key or the templates change. One page
  // is kept per template.
  std::string render_once(const std::string& name, const std::string& key,
                          const std::function<Json()>& values) const;

 private:
  struct Parsed;
  std::map<std::string, std::shared_ptr<Parsed>> parsed_;
  struct Rendered {
    std::string key;
    std::string page;
  };
  struct RenderedPages {
    std::mutex m;
    std::map<std::string, Rendered> pages;  // template name → its last page
  };
  std::shared_ptr<RenderedPages> rendered_ = std::make_shared<RenderedPages>();
  std::map<std::string, std::string> partials_;  // name without ".html" → text
};

}  // namespace web
