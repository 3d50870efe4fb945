#include "tools/standin/catalogue.h"

#include "web/files.h"
#include "web/json_writer.h"

namespace standin {

namespace {

using web::Json;

const char* TEXT = "text/html; charset=utf-8";

Json load(const std::filesystem::path& file) { return Json::parse(web::read_file(file)); }

// The node's item as a list shows it: everything but its children.
Json item_of(const Json& node, const char* children) {
  Json item = node;
  item.erase(children);
  return item;
}

const Json* find_child(const Json& list, const std::string& id) {
  for (const auto& node : list)
    if (node.contains("id") && node["id"].dump() == id) return &node;
  return nullptr;
}

Json answer(const Json& list, const char* children) {
  Json data = Json::array();
  for (const auto& node : list) data.push_back(item_of(node, children));
  return {{"code", 0}, {"data", data}};
}

}  // namespace

void add_catalogue_routes(httplib::Server& server, const std::filesystem::path& data) {
  server.Post(R"(/api/datalist/(category|brand|series|model))", [data](const httplib::Request& req,
                                                                       httplib::Response& res) {
    Json tree = load(data / "catalogue.json");
    std::string list = req.matches[1];
    const Json empty = Json::array();
    Json result;
    if (list == "category") {
      result = answer(tree["categories"], "brands");
    } else if (list == "brand") {
      const Json* c = find_child(tree["categories"], req.get_param_value("category_id"));
      result = answer(c ? (*c)["brands"] : empty, "series");
    } else if (list == "series") {
      const Json* c = find_child(tree["categories"], req.get_param_value("category_id"));
      const Json* b = c ? find_child((*c)["brands"], req.get_param_value("brand_id")) : nullptr;
      result = answer(b ? (*b)["series"] : empty, "models");
    } else {
      // A series id is unique in the whole catalogue.
      const Json* s = nullptr;
      for (const auto& c : tree["categories"])
        for (const auto& b : c["brands"])
          if (!s) s = find_child(b["series"], req.get_param_value("series_id"));
      result = answer(s ? (*s)["models"] : empty, "none");
    }
    res.set_content(web::to_json(result), TEXT);
  });
}

void add_image_list_route(httplib::Server& server, const std::filesystem::path& data) {
  server.Post("/api/img/api", [data](const httplib::Request&, httplib::Response& res) {
    res.set_content(web::read_file(data / "images.json"), TEXT);
  });
}

void add_store_route(httplib::Server& server, const std::filesystem::path& data, const std::string& prefix) {
  auto handler = [data, prefix](const httplib::Request& req, httplib::Response& res) {
    auto path = web::inside_folder(data, req.path.substr(1), true);
    std::error_code ec;
    if (!path || !std::filesystem::is_regular_file(*path, ec)) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.set_content(web::read_file(*path), "text/plain; charset=utf-8");
  };
  std::string pattern = prefix + ".+";
  server.Get(pattern, handler);
  server.Post(pattern, handler);
}

}  // namespace standin
