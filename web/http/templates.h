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
  // Parses every .html file of the folder; a template that does not parse
  // throws, naming the file.
  void load(const std::filesystem::path& folder);
  // Throws when the template is missing (the request then ends with 500).
  std::string render(const std::string& name, const Json& values) const;

 private:
  struct Parsed;
  std::map<std::string, std::shared_ptr<Parsed>> parsed_;
};

}  // namespace web
