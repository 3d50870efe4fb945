// Page templates (mustache), parsed once at start and rendered per request.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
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

 private:
  struct Parsed;
  std::map<std::string, std::shared_ptr<Parsed>> parsed_;
  std::map<std::string, std::string> partials_;  // name without ".html" → text
};

}  // namespace web
